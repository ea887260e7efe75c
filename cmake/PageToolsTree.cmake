# The build step of page_tools_add_pages(<name> DIRECTORY <dir>), run as
#   cmake -DPAGE_TOOLS_RUN=<run file> -DPAGE_TOOLS_TOOL=<tool> -DPAGE_TOOLS_PAGEIMG=<pageimg>
#         -DPAGE_TOOLS_LINT=<bool> -DPAGE_TOOLS_VERIFY=<bool> -DPAGE_TOOLS_LINKS=<bool>
#         -DPAGE_TOOLS_COMPRESS=<bool> -DPAGE_TOOLS_BEST=<bool> -DPAGE_TOOLS_MINIFY=<minify or "">
#         -P PageToolsTree.cmake
# The run file, written at configure time, names the site's directory
# (site_dir), the directory tool runs in (run_dir), the list written there
# (list_name), the include directory (work_dir), the step's output (stamp),
# what tool writes that the firmware takes (results: hp_file.h and hp_merge,
# fname_include and fname_merge; the C files are known only here), the
# dependency file to write (depfile), gives stage's options (prefix, image_only,
# short_names, and the globs of exclude, image_only_files, keep and
# minify_exclude), the globs of links_allow, the budgets (image_budget,
# data_budget) and the page of SIZE_REPORT (size_report), each "" for none,
# and the bytes of depfile_word.h
# (plain_bytes, backslashed_bytes, doubled_bytes).
#
# The set of pages is known only here: pageimg stage takes the site's tree
# into staged/ in run_dir (renamed, rewritten, minified and compressed as the
# options say), judging it in the site's own names (with LINKS, the links of
# its files as written too) and writing the dependency file from its own
# walk, and tool runs in run_dir over stage's list, each source below staged/;
# what it writes goes into the include directory where it changed.

include("${PAGE_TOOLS_RUN}")
include("${CMAKE_CURRENT_LIST_DIR}/PageToolsNames.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/PageToolsSteps.cmake")
set(subject "${site_dir}")
set(staged "staged")

set(stage_depfile "${run_dir}/stage.d")
set(stage_options --build-keywords --deps "${stage_depfile}" --deps-target "${stamp}")
if(NOT prefix STREQUAL "")
  list(APPEND stage_options --prefix "${prefix}")
endif()
if(short_names)
  list(APPEND stage_options --short-names)
endif()
if(image_only)
  list(APPEND stage_options --image-only-files "**")
endif()
foreach(option exclude image_only_files keep)
  string(REPLACE "_" "-" flag "--${option}")
  foreach(glob IN LISTS ${option})
    list(APPEND stage_options "${flag}" "${glob}")
  endforeach()
endforeach()
if(PAGE_TOOLS_MINIFY)
  list(APPEND stage_options --minify --minifier "${PAGE_TOOLS_MINIFY}")
  foreach(glob IN LISTS minify_exclude)
    list(APPEND stage_options --minify-exclude "${glob}")
  endforeach()
endif()
if(PAGE_TOOLS_COMPRESS)
  list(APPEND stage_options --compress ${compress_level})
endif()
if(PAGE_TOOLS_LINKS)
  list(APPEND stage_options --links)
  foreach(glob IN LISTS links_allow)
    list(APPEND stage_options --allow "${glob}")
  endforeach()
endif()
file(MAKE_DIRECTORY "${run_dir}" "${work_dir}")
run_step("pageimg stage" "${run_dir}"
  COMMAND "${PAGE_TOOLS_PAGEIMG}" stage ${stage_options} -o "${staged}" "${site_dir}")

# stage's dependency file becomes the step's only when every name it holds
# is one the build tools carry, as the LIST form's configuration checks
# them: CMake's Makefiles generator would read a ':' in a name as the end of
# the targets, and not build again until the file is gone.
# Its lines without their continuing backslashes, which would take the ';'
# behind them as a list's.
file(READ "${stage_depfile}" deps_text)
string(REPLACE " \\\n" "\n" deps_text "${deps_text}")
string(REGEX MATCHALL "[^\n]+" deps_lines "${deps_text}")
string(REGEX REPLACE "([][().*+?^$|\\])" "\\\\\\1" site_pattern "${site_dir}/")
string(REPLACE " " "\\\\ " site_pattern "${site_pattern}")
# A Windows drive's ':' is backslashed there as every ':' is.
string(REPLACE ":" "\\\\:" site_pattern "${site_pattern}")
foreach(line IN LISTS deps_lines)
  if(NOT line MATCHES "^  ${site_pattern}(.+)$")
    continue()
  endif()
  set(path "${CMAKE_MATCH_1}")
  # Most names hold no escape: they are taken as they are.
  if(path MATCHES "[\\$]")
    foreach(escape "\\ ; " "\\#;#" "\\:;:" "$$;$")
      list(GET escape 0 escaped)
      list(GET escape 1 byte)
      string(REPLACE "${escaped}" "${byte}" path "${path}")
    endforeach()
  endif()
  _page_tools_name_refusal("${path}" FALSE refusal)
  if(refusal)
    fail("page_tools_add_pages: ${site_dir}: the page '${path}': ${refusal}")
  endif()
endforeach()
configure_file("${stage_depfile}" "${depfile}" COPYONLY)

# stage's list, each source below staged/: its records one a line, six words
# between single blanks.  Its names hold no ';', '[' or ']', which the checks
# above refuse, so the words are a CMake list's items.  Each list is read
# whole by one expression, not record by record: a site of thousands of
# pages would spend more time in the loop than in stage and tool.
file(READ "${run_dir}/${staged}/pages.ref" staged_records)

# The C files of the records of text, a list's, but those of pages of the
# image only.
function(c_files_of text out_var)
  string(REGEX REPLACE "[^ \n]+ [^ \n]+ [^ \n]+ [^ \n]+ ([^ \n]+) [^\n]*" "\\1" names "${text}")
  string(REGEX MATCHALL "[^\n]+" names "${names}")
  list(REMOVE_ITEM names "-")
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

# A C file the last run's list named that this one does not is tool's, of a
# page that is gone: it goes with it.  No other file is removed.
set(old_c_files)
if(EXISTS "${run_dir}/${list_name}")
  file(READ "${run_dir}/${list_name}" old_records)
  c_files_of("${old_records}" old_c_files)
endif()
# Each match a whole record, its line end too, so that the next begins a line.
string(REGEX REPLACE "([^ \n]+) ([^\n]*\n)" "\\1 ${staged}/\\2" list_text "${staged_records}")
file(WRITE "${run_dir}/${list_name}" "${list_text}")
c_files_of("${staged_records}" c_files)
list(APPEND results ${c_files})
# Marked in a variable of its own: list(REMOVE_ITEM) would go through the old
# list for every C file, a time that grows with the square of the pages.
foreach(c_file IN LISTS c_files)
  set("listed_${c_file}" TRUE)
endforeach()
set(gone_c_files)
foreach(c_file IN LISTS old_c_files)
  if(NOT DEFINED "listed_${c_file}")
    file(REMOVE "${run_dir}/${c_file}")
    list(APPEND gone_c_files "${c_file}")
  endif()
endforeach()

if(PAGE_TOOLS_LINT)
  # The list by its whole path, which the log's reader can open.
  run_step("pageimg lint" "${run_dir}" RENAMING name_site_files CHECK LINT
    COMMAND "${PAGE_TOOLS_PAGEIMG}" lint "${run_dir}/${list_name}")
endif()
run_tool()
if(PAGE_TOOLS_VERIFY)
  run_step("pageimg verify" "${run_dir}" RENAMING name_site_files CHECK VERIFY
    COMMAND "${PAGE_TOOLS_PAGEIMG}" verify "${fname_merge}" --list "${list_name}")
endif()
check_size()
# The C files, known only now, are no byproducts the build tool knows.
set(c_files_unknown TRUE)
publish_results("${gone_c_files}")
