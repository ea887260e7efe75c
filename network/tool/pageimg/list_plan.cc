/*
 * Opens a reference list, has MakeRunPlan fill the plan from the stream, and closes it whether or
 * not that succeeds.
 */
#include "pageimg/list_plan.h"

#include <stdio.h>

#include "http/reference_list.h"
#include "pageimg/command/problems.h"

bool PlanList(const std::string& path, RunPlan* plan) {
  FILE* fp_ref = OpenReferenceList(path.c_str());
  if (fp_ref == NULL) {
    ReportUnopenedInput("list", path);
    return false;
  }
  const bool planned = MakeRunPlan(fp_ref, plan);
  fclose(fp_ref);
  return planned;
}
