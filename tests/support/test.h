// The whole test-support layer, for a suite that wants all of it.
#ifndef TESTS_SUPPORT_TEST_H_
#define TESTS_SUPPORT_TEST_H_

#include "browser.h"
#include "case_table.h"
#include "child_process.h"
#include "dir_entries.h"
#include "expected_c.h"
#include "firmware_driver.h"
#include "image_bytes.h"
#include "programs_under_test.h"
#include "sample_bytes.h"
#include "scratch_dir_test.h"
#include "scratch_files.h"
#include "server_process.h"
#include "sound_image.h"

#endif  // TESTS_SUPPORT_TEST_H_
