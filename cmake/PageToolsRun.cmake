# The build step of page_tools_add_pages, run as
#   cmake -DPAGE_TOOLS_RUN=<run file> -DPAGE_TOOLS_TOOL=<tool>
#         [-DPAGE_TOOLS_PAGEIMG=<pageimg> -DPAGE_TOOLS_LINT=<bool> -DPAGE_TOOLS_VERIFY=<bool>
#          -DPAGE_TOOLS_COMPRESS=<bool>]
#         -P PageToolsRun.cmake
# The run file, written at configure time, names the list (list_path, list_dir,
# list_name), the directory tool runs in (work_dir), every output (outputs),
# every source of the list (sources), the dependency file to write (depfile)
# and the image (fname_merge), and gives the bytes that file writes escaped
# (backslashed_bytes, doubled_bytes).
#
# A failed run removes every output: a build tool would otherwise take the
# outputs of the failed run, newer than its inputs, as up to date.

include("${PAGE_TOOLS_RUN}")

if(CMAKE_HOST_WIN32)
  set(null_device NUL)
else()
  set(null_device /dev/null)
endif()

# Removes every output and fails the build with text.
function(fail text)
  file(REMOVE ${outputs})
  message(FATAL_ERROR "${text}")
endfunction()

# Runs program with its arguments in directory, its output going to the build's
# log, and fails the build unless it exits 0; step names it in the message.
function(run_step step directory program)
  execute_process(COMMAND "${program}" ${ARGN}
    WORKING_DIRECTORY "${directory}"
    INPUT_FILE "${null_device}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("${step} failed on ${list_path} (exit status ${status})")
  endif()
endfunction()

# Escapes path for a dependency file by the rule of depfile_word.h, whose
# bytes page_tools_add_pages read (backslashed_bytes, doubled_bytes).  The
# configuration has refused every name and directory with a byte of theirs
# but a blank, and with a backslash, whose runs the rule doubles before a
# blank; a drive's "C:" stays as it is, as CMake, which reads the file, takes
# it.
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

# With COMPRESS, a source X.gz that the list's directory lacks while it holds
# the page X is made from X: then X is what the run depends on.
set(made_copies)
set(prerequisites)
foreach(name IN LISTS sources)
  string(REGEX REPLACE "[.]gz$" "" page "${name}")
  if(PAGE_TOOLS_COMPRESS AND NOT page STREQUAL name AND NOT EXISTS "${list_dir}/${name}"
     AND EXISTS "${list_dir}/${page}")
    list(APPEND made_copies "${name}")
    list(APPEND prerequisites "${page}")
  else()
    list(APPEND prerequisites "${name}")
  endif()
endforeach()

# Every source (or the page its copy is made from), there or not, so that one
# added later counts from the next run.
set(depfile_text "")
list(GET outputs 0 first_output)
depfile_path("${first_output}" target)
string(APPEND depfile_text "${target}:")
foreach(name IN LISTS prerequisites)
  depfile_path("${list_dir}/${name}" prerequisite)
  string(APPEND depfile_text " \\\n  ${prerequisite}")
endforeach()
file(WRITE "${depfile}" "${depfile_text}\n")

# tool reads what the list names relative to its working directory: it gets
# copies, never the sources.  It only reads them, so a copy keeps its source's
# mode, read-only too, and the next copy replaces it all the same.
foreach(name IN LISTS sources list_name)
  set(copy "${work_dir}/${name}")
  list(FIND made_copies "${name}" made)
  if(made GREATER -1)
    # Made below; one that holds the page's bytes already stays as it is.
  elseif(EXISTS "${list_dir}/${name}")
    configure_file("${list_dir}/${name}" "${copy}" COPYONLY)
  else()
    # So that tool reports the source missing instead of reading an old copy.
    file(REMOVE "${copy}")
  endif()
endforeach()

# One run of pageimg compress for each directory the made copies go to.
set(copy_dirs)
foreach(name IN LISTS made_copies)
  get_filename_component(copy_dir "${work_dir}/${name}" DIRECTORY)
  list(APPEND copy_dirs "${copy_dir}")
endforeach()
list(REMOVE_DUPLICATES copy_dirs)
foreach(copy_dir IN LISTS copy_dirs)
  set(pages)
  foreach(name IN LISTS made_copies)
    get_filename_component(name_dir "${work_dir}/${name}" DIRECTORY)
    if(name_dir STREQUAL copy_dir)
      string(REGEX REPLACE "[.]gz$" "" page "${name}")
      list(APPEND pages "${list_dir}/${page}")
    endif()
  endforeach()
  file(MAKE_DIRECTORY "${copy_dir}")
  run_step("pageimg compress" "${work_dir}" "${PAGE_TOOLS_PAGEIMG}" compress -C "${copy_dir}"
    ${pages})
endforeach()

if(PAGE_TOOLS_LINT)
  # Linted as the run will take it, the copies in the build tree (the source
  # tree may be read-only, and may lack the copies made), its diagnostics
  # naming the list in the source tree, the file to mend.
  execute_process(COMMAND "${PAGE_TOOLS_PAGEIMG}" lint "${list_name}"
    WORKING_DIRECTORY "${work_dir}"
    INPUT_FILE "${null_device}"
    OUTPUT_VARIABLE lint_output
    ERROR_VARIABLE lint_output
    RESULT_VARIABLE status)
  string(REPLACE "\n${list_name}:" "\n${list_path}:" lint_output "\n${lint_output}")
  string(SUBSTRING "${lint_output}" 1 -1 lint_output)
  string(REGEX REPLACE "\n$" "" lint_output "${lint_output}")
  message("${lint_output}")
  if(NOT status EQUAL 0)
    fail("pageimg lint failed on ${list_path} (exit status ${status})")
  endif()
endif()
# Only what this run writes may count as its output.  tool writes a C file
# into a directory that is there.
file(REMOVE ${outputs})
foreach(output IN LISTS outputs)
  get_filename_component(output_dir "${output}" DIRECTORY)
  file(MAKE_DIRECTORY "${output_dir}")
endforeach()
run_step(tool "${work_dir}" "${PAGE_TOOLS_TOOL}" "${list_name}")
foreach(output IN LISTS outputs)
  if(NOT EXISTS "${output}")
    fail("tool did not write ${output}")
  endif()
endforeach()
if(PAGE_TOOLS_VERIFY)
  run_step("pageimg verify" "${work_dir}" "${PAGE_TOOLS_PAGEIMG}" verify "${fname_merge}" --list
    "${list_name}")
endif()
