// A reference list read into tool's run plan, as every command that judges a
// list for tool reads it.
#ifndef NETWORK_TOOL_PAGEIMG_LIST_PLAN_H_
#define NETWORK_TOOL_PAGEIMG_LIST_PLAN_H_

#include <string>

#include "http/run_plan.h"

// Reads the list at path into plan, which StartRunPlan set up.  Returns true,
// or false after printing to standard error that the list cannot be opened
// (or, from MakeRunPlan, that memory ran out).
bool PlanList(const std::string& path, RunPlan* plan);

#endif  // NETWORK_TOOL_PAGEIMG_LIST_PLAN_H_
