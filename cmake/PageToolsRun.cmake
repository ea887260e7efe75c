# The build step of page_tools_add_pages(<name> LIST <list>), run as
#   cmake -DPAGE_TOOLS_RUN=<run file> -DPAGE_TOOLS_TOOL=<tool> [-DPAGE_TOOLS_PAGEIMG=<pageimg>]
#         -DPAGE_TOOLS_LINT=<bool> -DPAGE_TOOLS_VERIFY=<bool> -DPAGE_TOOLS_LINKS=<bool>
#         -DPAGE_TOOLS_COMPRESS=<bool> -DPAGE_TOOLS_BEST=<bool> -DPAGE_TOOLS_MINIFY=<minify or "">
#         -P PageToolsRun.cmake
# The run file, written at configure time, names the list (list_path, list_dir,
# list_name), the directory tool runs in (run_dir), the include directory
# (work_dir), the step's output (stamp), what tool writes that the firmware
# takes (results: hp_file.h, hp_merge and the C files, as fname_include and
# fname_merge name the first two), every source of the list (sources), the
# dependency file to write (depfile),
# the image (fname_merge) and the minifier's directory (minify_dir), gives the
# globs of minify_exclude and links_allow (and prefix, empty), the budgets
# (image_budget, data_budget) and the page of SIZE_REPORT (size_report), each
# "" for none, and the bytes that file writes escaped (backslashed_bytes,
# doubled_bytes).
#
# The steps shared with the DIRECTORY form, fail and run_step among them, are
# those of PageToolsSteps.cmake.

include("${PAGE_TOOLS_RUN}")
include("${CMAKE_CURRENT_LIST_DIR}/PageToolsSteps.cmake")
set(subject "${list_path}")
file(MAKE_DIRECTORY "${run_dir}" "${work_dir}")

# With COMPRESS, a source X.gz that the list's directory lacks while it holds
# the page X is made from X: then X is what the run depends on, and so is the
# directory that would hold X.gz, whose time changes when a copy X.gz is made
# there by hand (X.gz itself, missing, would run the step at every build).
# With MINIFY, a source X.gz whose page X is there is made again from X
# minified, so X is a prerequisite too.
set(made_copies)
set(prerequisites)
set(pages_of_sources)
foreach(name IN LISTS sources)
  string(REGEX REPLACE "[.]gz$" "" page "${name}")
  if(PAGE_TOOLS_COMPRESS AND NOT page STREQUAL name AND NOT EXISTS "${list_dir}/${name}"
     AND EXISTS "${list_dir}/${page}")
    list(APPEND made_copies "${name}")
    get_filename_component(copy_dir "${list_dir}/${name}" DIRECTORY)
    list(APPEND prerequisites "${list_dir}/${page}" "${copy_dir}")
  else()
    list(APPEND prerequisites "${list_dir}/${name}")
    if(PAGE_TOOLS_MINIFY AND NOT page STREQUAL name AND EXISTS "${list_dir}/${page}")
      list(APPEND prerequisites "${list_dir}/${page}")
    endif()
  endif()
  list(APPEND pages_of_sources "${page}")
endforeach()
# Every source (or the page its copy is made from, and the copy's directory),
# there or not, so that one added later counts from the next run.
write_depfile("${prerequisites}")

if(PAGE_TOOLS_LINKS)
  # Every link of the list's pages names one of them, checked in the source
  # tree's files as written, before any is minified or compressed, so that
  # each problem stands at a line and column of the file the user mends,
  # named by its absolute path; links_allow the globs the firmware serves
  # itself.
  set(link_options)
  foreach(glob IN LISTS links_allow)
    list(APPEND link_options --allow "${glob}")
  endforeach()
  run_step("pageimg links" "${list_dir}" CHECK LINKS
    COMMAND "${PAGE_TOOLS_PAGEIMG}" links "${list_path}" ${link_options})
endif()

set(minified_pages)
if(PAGE_TOOLS_MINIFY)
  list(REMOVE_DUPLICATES pages_of_sources)
  pages_to_minify("${list_dir}" "${pages_of_sources}" minified_pages)
endif()

# tool reads what the list names relative to its working directory: it gets
# copies, never the sources.  It only reads them, so a copy keeps its source's
# mode, read-only too, and the next copy replaces it all the same.
foreach(name IN LISTS sources list_name)
  set(copy "${run_dir}/${name}")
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

# A minified page, and its copy, replaces the page as written where its copy
# is smaller; a copy made for a page that stays as written is the one made
# beside it while minifying.
if(minified_pages)
  minify_pages("${list_dir}" "${minified_pages}" kept_pages)
  foreach(name IN LISTS sources)
    string(REGEX REPLACE "[.]gz$" "" page "${name}")
    list(FIND minified_pages "${page}" minified)
    if(minified EQUAL -1)
      continue()
    endif()
    list(FIND kept_pages "${page}" kept)
    list(FIND made_copies "${name}" made)
    if(kept GREATER -1)
      configure_file("${minify_dir}/minified/${name}" "${run_dir}/${name}" COPYONLY)
    elseif(made GREATER -1)
      configure_file("${minify_dir}/written/${name}" "${run_dir}/${name}" COPYONLY)
    endif()
    if(made GREATER -1)
      list(REMOVE_ITEM made_copies "${name}")
    endif()
  endforeach()
endif()

# One run of pageimg compress for each directory the made copies go to.
set(copy_dirs)
foreach(name IN LISTS made_copies)
  get_filename_component(copy_dir "${run_dir}/${name}" DIRECTORY)
  list(APPEND copy_dirs "${copy_dir}")
endforeach()
list(REMOVE_DUPLICATES copy_dirs)
foreach(copy_dir IN LISTS copy_dirs)
  set(pages)
  foreach(name IN LISTS made_copies)
    get_filename_component(name_dir "${run_dir}/${name}" DIRECTORY)
    if(name_dir STREQUAL copy_dir)
      string(REGEX REPLACE "[.]gz$" "" page "${name}")
      list(APPEND pages "${list_dir}/${page}")
    endif()
  endforeach()
  file(MAKE_DIRECTORY "${copy_dir}")
  # Its report, a row a page, names the pages of the source tree: the copies
  # it writes lie in the build tree, and only a failure is the user's to read.
  run_step("pageimg compress" "${run_dir}" OUTPUT_ON_FAILURE
    COMMAND "${PAGE_TOOLS_PAGEIMG}" compress ${compress_level} -C "${copy_dir}" ${pages})
endforeach()

if(PAGE_TOOLS_LINT)
  # Linted as the run will take it, the copies in the build tree (the source
  # tree may be read-only, and may lack the copies made), its diagnostics
  # naming the list in the source tree, the file to mend.
  run_step("pageimg lint" "${run_dir}" NAMING "${list_name}:" "${list_path}:" CHECK LINT
    COMMAND "${PAGE_TOOLS_PAGEIMG}" lint "${list_name}")
endif()
# tool writes a C file into a directory that is there.
foreach(result IN LISTS results)
  get_filename_component(result_dir "${run_dir}/${result}" DIRECTORY)
  file(MAKE_DIRECTORY "${result_dir}")
endforeach()
run_tool()
if(PAGE_TOOLS_VERIFY)
  # The image read back against the list, its names those of the source tree.
  run_step("pageimg verify" "${run_dir}" NAMING "${run_dir}/" "${list_dir}/" CHECK VERIFY
    COMMAND "${PAGE_TOOLS_PAGEIMG}" verify "${fname_merge}" --list "${list_name}")
endif()
check_size()
# A C file of a record taken out of the list stays with the list that named
# it: the list's edit configures the build again, and hp_file.h includes it
# no more.
set(c_files_unknown FALSE)
publish_results("")
