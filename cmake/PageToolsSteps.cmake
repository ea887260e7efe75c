# The steps that both build steps of page_tools_add_pages take: the LIST
# form's (PageToolsRun.cmake) and the DIRECTORY form's (PageToolsTree.cmake).
# Included after the run file, which names the step's output (stamp), what
# tool writes that the firmware takes (results), the directory tool runs in
# (run_dir) and the include directory (work_dir), the one where pages are
# minified (minify_dir) and the dependency file's escapes
# (backslashed_bytes, doubled_bytes); and after the caller has set what a
# failure names (subject).
#
# A failed run removes the stamp, copies nothing into the include directory
# and removes what is there of results: a build tool would otherwise take the
# failed run as up to date, and the firmware the last run's pages.

include_guard(GLOBAL)

if(CMAKE_HOST_WIN32)
  set(null_device NUL)
else()
  set(null_device /dev/null)
endif()

# Removes the stamp and the results in the include directory, and fails the
# build with text.
function(fail text)
  file(REMOVE "${stamp}")
  foreach(result IN LISTS results)
    file(REMOVE "${work_dir}/${result}")
  endforeach()
  message(FATAL_ERROR "${text}")
endfunction()

# Runs COMMAND (a program and its arguments) in directory, its output going
# to the build's log, and fails the build unless it exits 0, the message
# naming step and subject (or SUBJECT).  With NAMING from to, every name in
# the output that begins with from (at a line's start, after a blank or a
# quote) begins with to instead: the build-tree copy a program read is named
# as the file in the source tree that the user mends; with RENAMING function,
# the function, given the name of the variable that holds the output, names
# the files in it so.  With OUTPUT_FILE, the
# standard output goes to that file; with OUTPUT_IN_FAILURE, the output goes
# into the failure's message instead of the log; with OUTPUT_ON_FAILURE, the
# standard output goes to the log only when the step fails, the standard
# error as the program writes it.  With CHECK name, every line of the output
# begins with "name: ", so that the log says which check said it.  Output
# that is not captured goes to the log as the program writes it: a long step
# shows its status line on standard error where that is a terminal.
function(run_step step directory)
  cmake_parse_arguments(PARSE_ARGV 2 run "OUTPUT_IN_FAILURE;OUTPUT_ON_FAILURE"
    "SUBJECT;OUTPUT_FILE;CHECK;RENAMING" "NAMING;COMMAND")
  if(NOT DEFINED run_SUBJECT)
    set(run_SUBJECT "${subject}")
  endif()
  set(captured FALSE)
  set(output_options)
  if(DEFINED run_OUTPUT_FILE)
    list(APPEND output_options OUTPUT_FILE "${run_OUTPUT_FILE}")
  elseif(run_OUTPUT_ON_FAILURE)
    set(captured TRUE)
    list(APPEND output_options OUTPUT_VARIABLE output)
  elseif(DEFINED run_NAMING OR DEFINED run_RENAMING OR DEFINED run_CHECK
         OR run_OUTPUT_IN_FAILURE)
    set(captured TRUE)
    list(APPEND output_options OUTPUT_VARIABLE output ERROR_VARIABLE output)
  endif()
  execute_process(COMMAND ${run_COMMAND}
    WORKING_DIRECTORY "${directory}"
    INPUT_FILE "${null_device}"
    ${output_options}
    RESULT_VARIABLE status)
  set(failure "${step} failed on ${run_SUBJECT} (exit status ${status})")
  if(captured)
    if(DEFINED run_NAMING)
      list(GET run_NAMING 0 from)
      list(GET run_NAMING 1 to)
      string(REGEX REPLACE "([][().*+?^$|\\])" "\\\\\\1" from_pattern "${from}")
      string(REGEX REPLACE "(^|[\n '])${from_pattern}" "\\1${to}" output "${output}")
    endif()
    if(DEFINED run_RENAMING)
      cmake_language(CALL "${run_RENAMING}" output)
    endif()
    string(REGEX REPLACE "\n$" "" output "${output}")
    if(DEFINED run_CHECK AND NOT output STREQUAL "")
      string(REPLACE "\n" "\n${run_CHECK}: " output "${run_CHECK}: ${output}")
    endif()
    if(run_OUTPUT_IN_FAILURE)
      string(APPEND failure ": ${output}")
    elseif(NOT output STREQUAL "" AND (NOT run_OUTPUT_ON_FAILURE OR NOT status EQUAL 0))
      message("${output}")
    endif()
  endif()
  if(NOT status EQUAL 0)
    fail("${failure}")
  endif()
endfunction()

# Escapes path for a dependency file by the rule of depfile_word.h, whose
# bytes page_tools_add_pages read (backslashed_bytes, doubled_bytes).  The
# names have been refused with a byte of theirs but a blank, and with a
# backslash, whose runs the rule doubles before a blank; a drive's "C:" stays
# as it is, as CMake, which reads the file, takes it.
function(depfile_path path out_var)
  set(drive "")
  if(path MATCHES "^([A-Za-z]:)(/.*)$")
    set(drive "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}")
  endif()
  string(REGEX MATCHALL "." backslashed "${backslashed_bytes}")
  foreach(byte IN LISTS backslashed)
    string(REPLACE "${byte}" "\\${byte}" path "${path}")
  endforeach()
  string(REGEX MATCHALL "." doubled "${doubled_bytes}")
  foreach(byte IN LISTS doubled)
    string(REPLACE "${byte}" "${byte}${byte}" path "${path}")
  endforeach()
  set(${out_var} "${drive}${path}" PARENT_SCOPE)
endfunction()

# Writes the dependency file depfile: the stamp depends on every path of
# prerequisites.
function(write_depfile prerequisites)
  depfile_path("${stamp}" target)
  set(text "${target}:")
  foreach(path IN LISTS prerequisites)
    depfile_path("${path}" prerequisite)
    string(APPEND text " \\\n  ${prerequisite}")
  endforeach()
  file(WRITE "${depfile}" "${text}\n")
endfunction()

# Removes every file below dir whose path below it is not one of keep: what an
# earlier run left there for a page that is gone.
function(remove_others dir keep)
  file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE "${dir}" "${dir}/*")
  foreach(path IN LISTS present)
    list(FIND keep "${path}" at)
    if(at EQUAL -1)
      file(REMOVE "${dir}/${path}")
    endif()
  endforeach()
endfunction()

# The options of pageimg compress for the build's level (--best with BEST).
if(PAGE_TOOLS_BEST)
  set(compress_level --best)
else()
  set(compress_level)
endif()

# The text pages that MINIFY minifies, by type, and the type minify is given.
set(minified_types html htm css js svg json xml)

# Sets out_var to those of pages (paths below root) that MINIFY minifies: text
# pages, but those named *.min.* (minified already, and again they can grow)
# and those matching a glob of minify_exclude (fnmatch, '*' matching '/' too).
function(pages_to_minify root pages out_var)
  set(patterns)
  foreach(glob IN LISTS minify_exclude)
    string(REGEX REPLACE "([][().+^$|\\])" "\\\\\\1" pattern "${glob}")
    string(REPLACE "*" ".*" pattern "${pattern}")
    string(REPLACE "?" "." pattern "${pattern}")
    list(APPEND patterns "^${pattern}$")
  endforeach()
  set(chosen)
  foreach(page IN LISTS pages)
    get_filename_component(file_name "${page}" NAME)
    string(REGEX MATCH "[^.]+$" type "${file_name}")
    string(TOLOWER "${type}" type)
    list(FIND minified_types "${type}" known)
    if(known EQUAL -1 OR file_name MATCHES "[.]min[.]" OR file_name STREQUAL type
       OR NOT EXISTS "${root}/${page}")
      continue()
    endif()
    set(excluded FALSE)
    foreach(pattern IN LISTS patterns)
      if(page MATCHES "${pattern}")
        set(excluded TRUE)
      endif()
    endforeach()
    if(NOT excluded)
      list(APPEND chosen "${page}")
    endif()
  endforeach()
  set(${out_var} "${chosen}" PARENT_SCOPE)
endfunction()

# Minifies each of pages (paths below root) with minify (the program
# PAGE_TOOLS_MINIFY) and sets kept_var to those whose gzip copy at the build's
# level is smaller minified than as written.  Below minify_dir, written/P and
# minified/P are the page as written and minified, each with its copy P.gz
# beside it.  A page the minifier fails on fails the build with its message.
function(minify_pages root pages kept_var)
  set(written_dir "${minify_dir}/written")
  set(minified_dir "${minify_dir}/minified")
  set(keep)
  foreach(page IN LISTS pages)
    list(APPEND keep "${page}" "${page}.gz")
    configure_file("${root}/${page}" "${written_dir}/${page}" COPYONLY)
    string(REGEX MATCH "[^.]+$" type "${page}")
    string(TOLOWER "${type}" type)
    if(type STREQUAL "htm")
      set(type html)
    endif()
    get_filename_component(page_dir "${minified_dir}/${page}" DIRECTORY)
    file(MAKE_DIRECTORY "${page_dir}")
    run_step(minify "${minify_dir}" SUBJECT "${root}/${page}" NAMING "${written_dir}/" "${root}/"
      OUTPUT_IN_FAILURE
      COMMAND "${PAGE_TOOLS_MINIFY}" --type "${type}" -o "${minified_dir}/${page}"
      "${written_dir}/${page}")
  endforeach()
  remove_others("${written_dir}" "${keep}")
  remove_others("${minified_dir}" "${keep}")
  if(pages)
    run_step("pageimg compress" "${minify_dir}" NAMING "written/" "${root}/" OUTPUT_ON_FAILURE
      COMMAND "${PAGE_TOOLS_PAGEIMG}" compress ${compress_level} written minified)
  endif()
  set(kept)
  foreach(page IN LISTS pages)
    file(SIZE "${written_dir}/${page}.gz" written_size)
    file(SIZE "${minified_dir}/${page}.gz" minified_size)
    if(minified_size LESS written_size)
      list(APPEND kept "${page}")
    endif()
  endforeach()
  set(${kept_var} "${kept}" PARENT_SCOPE)
endfunction()

# Runs tool on the list list_name in run_dir, which fails the build unless it
# writes every one of results there.  Only what this run writes may count as
# its output: hp_file.h and hp_merge go first, and a C file that is there is
# one tool wrote again or kept (it removes the C file of a record it fails).
function(run_tool)
  file(REMOVE "${run_dir}/${fname_include}" "${run_dir}/${fname_merge}")
  run_step(tool "${run_dir}" COMMAND "${PAGE_TOOLS_TOOL}" "${list_name}")
  foreach(result IN LISTS results)
    if(NOT EXISTS "${run_dir}/${result}")
      fail("tool did not write ${run_dir}/${result}")
    endif()
  endforeach()
endfunction()

# Ends a run that passed: copies into work_dir, the include directory, each of
# results whose bytes changed, so that the others keep their time, removes
# there each of gone (what the last run copied and this one did not write),
# and touches the stamp.  The C files go first, then hp_merge, then hp_file.h,
# these two replaced whole, a reader of the image (pageimg serve --watch)
# finding the old file or the new.  Where the C files are not byproducts the
# build knows (c_files_unknown), hp_file.h takes the time of now when one of
# them changed: the firmware's source that includes hp_file.h is compiled
# again in the same build, and not after an edit of a page of the image only.
function(publish_results gone)
  # A C file holds nothing that hp_file.h (its names) and hp_merge (its page)
  # do not: where both are as published, by the same tool, and every C file
  # is there, none changed, and thousands are not read again.
  set(unchanged TRUE)
  foreach(whole IN ITEMS "${fname_include}" "${fname_merge}")
    if(NOT unchanged OR NOT EXISTS "${work_dir}/${whole}")
      set(unchanged FALSE)
      break()
    endif()
    file(SHA256 "${run_dir}/${whole}" made)
    file(SHA256 "${work_dir}/${whole}" held)
    if(NOT made STREQUAL held)
      set(unchanged FALSE)
    endif()
  endforeach()
  if(unchanged AND "${PAGE_TOOLS_TOOL}" IS_NEWER_THAN "${work_dir}/${fname_include}")
    set(unchanged FALSE)
  endif()
  set(c_files ${results})
  list(REMOVE_ITEM c_files "${fname_include}" "${fname_merge}")
  foreach(c_file IN LISTS c_files)
    if(unchanged AND NOT EXISTS "${work_dir}/${c_file}")
      set(unchanged FALSE)
      break()
    endif()
  endforeach()
  if(NOT unchanged)
    set(marker "${run_dir}/publish.marker")
    file(TOUCH "${marker}")
    set(c_file_changed FALSE)
    foreach(c_file IN LISTS c_files)
      # Copied only where its bytes differ, which then gives it the time of
      # now, later than the marker's.
      configure_file("${run_dir}/${c_file}" "${work_dir}/${c_file}" COPYONLY)
      if(NOT c_file_changed AND "${work_dir}/${c_file}" IS_NEWER_THAN "${marker}")
        set(c_file_changed TRUE)
      endif()
    endforeach()
    set(header_changed FALSE)
    foreach(whole IN ITEMS "${fname_merge}" "${fname_include}")
      set(published "${work_dir}/${whole}")
      if(EXISTS "${published}")
        file(SHA256 "${run_dir}/${whole}" made)
        file(SHA256 "${published}" held)
        if(made STREQUAL held)
          continue()
        endif()
      endif()
      # The temporary made anew, with the time of now.
      file(REMOVE "${published}.partial")
      configure_file("${run_dir}/${whole}" "${published}.partial" COPYONLY)
      file(RENAME "${published}.partial" "${published}")
      if(whole STREQUAL fname_include)
        set(header_changed TRUE)
      endif()
    endforeach()
    if(c_files_unknown AND c_file_changed AND NOT header_changed)
      file(TOUCH "${work_dir}/${fname_include}")
    endif()
  endif()
  foreach(result IN LISTS gone)
    file(REMOVE "${work_dir}/${result}")
  endforeach()
  file(TOUCH "${stamp}")
endfunction()

# With DIRECTORY: names each file that stage staged below run_dir/staged
# ("staged/P") in a check's output (the text in output_var) as the site's
# file in site_dir it was made from, by stage's record, so that the log names
# a file that is there and the user's to mend: never a copy that stage made,
# nor a short name.  Longest first, so that no name is taken for the start of
# a longer one.
function(name_site_files output_var)
  set(output "${${output_var}}")
  string(FIND "${output}" "${staged}/" at)
  if(at EQUAL -1)
    return()
  endif()
  file(READ "${run_dir}/${staged}/.pageimg-stage.json" record)
  set(entry_form "\"path\": \"([^\"]*)\",\n *\"from\": \"([^\"]*)\"")
  string(REGEX MATCHALL "${entry_form}" entries "${record}")
  set(pairs)
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "${entry_form}" entry "${entry}")
    string(LENGTH "${CMAKE_MATCH_1}" length)
    math(EXPR sorted "100000000 + ${length}")
    list(APPEND pairs "${sorted}|${CMAKE_MATCH_1}|${CMAKE_MATCH_2}")
  endforeach()
  list(SORT pairs ORDER DESCENDING)
  foreach(pair IN LISTS pairs)
    string(REPLACE "|" ";" parts "${pair}")
    list(GET parts 1 path)
    list(GET parts 2 from)
    string(REPLACE "${staged}/${path}" "${site_dir}/${from}" output "${output}")
  endforeach()
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

# IMAGE_BUDGET (image_budget) and DATA_BUDGET (data_budget) fail the build
# when the image or its compiled-in arrays take more, the report of pageimg
# size in the log with its line for each budget passed, and SIZE_REPORT
# writes its page to size_report, over budget too.
function(check_size)
  set(size_options)
  if(NOT image_budget STREQUAL "")
    list(APPEND size_options --budget "${image_budget}")
  endif()
  if(NOT data_budget STREQUAL "")
    list(APPEND size_options --data-budget "${data_budget}")
  endif()
  if(NOT size_report STREQUAL "")
    list(APPEND size_options --html "${size_report}")
  endif()
  if(size_options)
    run_step("pageimg size" "${run_dir}" OUTPUT_ON_FAILURE
      COMMAND "${PAGE_TOOLS_PAGEIMG}" size "${fname_merge}" ${size_options})
  endif()
endfunction()
