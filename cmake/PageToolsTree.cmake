# The build step of page_tools_add_pages(<name> DIRECTORY <dir>), run as
#   cmake -DPAGE_TOOLS_RUN=<run file> -DPAGE_TOOLS_TOOL=<tool> -DPAGE_TOOLS_PAGEIMG=<pageimg>
#         -DPAGE_TOOLS_LINT=<bool> -DPAGE_TOOLS_VERIFY=<bool> -DPAGE_TOOLS_LINKS=<bool>
#         -DPAGE_TOOLS_COMPRESS=<bool> -DPAGE_TOOLS_BEST=<bool> -DPAGE_TOOLS_MINIFY=<minify or "">
#         -P PageToolsTree.cmake
# The run file, written at configure time, names the site's directory
# (site_dir), the directory tool runs in (work_dir), the list written there
# (list_name), every output (outputs), the dependency file to write (depfile),
# the image (fname_merge) and the minifier's directory (minify_dir), gives
# ref's options (prefix, image_only), the globs of minify_exclude and
# links_allow, and the bytes of depfile_word.h (plain_bytes, backslashed_bytes,
# doubled_bytes).
#
# The set of pages is known only here: pageimg ref, run on the site, gives it
# and its verdicts in the site's own names.  Its pages are copied into
# tree/ in work_dir, minified and compressed there, and ref, run on that
# tree, writes the list tool takes.

include("${PAGE_TOOLS_RUN}")
include("${CMAKE_CURRENT_LIST_DIR}/PageToolsNames.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/PageToolsSteps.cmake")
set(subject "${site_dir}")
set(tree_dir "${work_dir}/tree")

# Every file and directory of the site but hidden ones, so that a file added
# (its directory changes), removed or changed runs the step again.  A name the
# build tools cannot carry is left to the page check below.  Read as a list,
# the entries would stop splitting at ';' from a '[' to its ']', so that one
# name with a '[' (a hidden one too) swallows those after it: each bracket
# becomes '?', which the name check refuses.  A name with a ';' splits into
# parts that are no entries, and a dependency that is missing would run the
# step at every build: only entries that exist are taken.
file(GLOB_RECURSE entries LIST_DIRECTORIES true FOLLOW_SYMLINKS RELATIVE "${site_dir}"
  "${site_dir}/*")
string(REGEX REPLACE "[][]" "?" entries "${entries}")
set(prerequisites "${site_dir}")
foreach(entry IN LISTS entries)
  _page_tools_name_refusal("${entry}" FALSE refusal)
  if(NOT entry MATCHES "(^|/)[.]" AND NOT refusal AND EXISTS "${site_dir}/${entry}")
    list(APPEND prerequisites "${site_dir}/${entry}")
  endif()
endforeach()
write_depfile("${prerequisites}")

set(ref_options)
if(NOT prefix STREQUAL "")
  list(APPEND ref_options --prefix "${prefix}")
endif()
if(image_only)
  list(APPEND ref_options --image-only)
endif()

# ref's verdicts on the site itself; with COMPRESS it judges the copies that
# are made below, not those the site holds.
set(site_list "${work_dir}/site.ref")
file(MAKE_DIRECTORY "${work_dir}")
set(site_ref_options ${ref_options})
if(PAGE_TOOLS_COMPRESS)
  list(APPEND site_ref_options --gzip)
endif()
# ref runs in the site, as the Makefile runs it, so that each source is its
# path below the site: a path from the build tree would carry the blanks of
# the site's own path and grow with the way between the two.
run_step("pageimg ref" "${site_dir}" OUTPUT_FILE "${site_list}"
  COMMAND "${PAGE_TOOLS_PAGEIMG}" ref ${site_ref_options} "${site_dir}")

file(READ "${site_list}" site_records)
if(site_records MATCHES "([^\n]*[][;][^\n]*)")
  string(REGEX MATCH "^[^ ]+" page "${CMAKE_MATCH_1}")
  fail("page_tools_add_pages: ${site_dir}: the page '${page}' holds ';', '[' or ']', which CMake cannot take in a file name")
endif()
string(REGEX MATCHALL "[^\n]+" site_records "${site_records}")
string(LENGTH "${prefix}" prefix_length)
set(pages)
set(kept_files)
foreach(record IN LISTS site_records)
  string(REGEX MATCH "^[^ ]+" page "${record}")
  string(SUBSTRING "${page}" ${prefix_length} -1 path)
  _page_tools_name_refusal("${path}" FALSE refusal)
  if(refusal)
    fail("page_tools_add_pages: ${site_dir}: the page '${path}': ${refusal}")
  endif()
  if(EXISTS "${site_dir}/${path}")
    list(APPEND pages "${path}")
    list(APPEND kept_files "${path}")
  else()
    # A lone copy X.gz is page X's, and goes in as it is.
    list(APPEND kept_files "${path}.gz")
    configure_file("${site_dir}/${path}.gz" "${tree_dir}/${path}.gz" COPYONLY)
  endif()
endforeach()

set(minified_pages)
set(kept_pages)
if(PAGE_TOOLS_MINIFY)
  pages_to_minify("${site_dir}" "${pages}" minified_pages)
  minify_pages("${site_dir}" "${minified_pages}" kept_pages)
endif()

# Each page as written or minified, with its copy: the one made while
# minifying, the one to make with COMPRESS, or the site's own (as written, or
# made again from the page minified).
set(to_compress)
foreach(path IN LISTS pages)
  list(FIND minified_pages "${path}" minified)
  list(FIND kept_pages "${path}" kept)
  if(kept GREATER -1)
    configure_file("${minify_dir}/minified/${path}" "${tree_dir}/${path}" COPYONLY)
  else()
    configure_file("${site_dir}/${path}" "${tree_dir}/${path}" COPYONLY)
  endif()
  set(copy "")
  if(kept GREATER -1 AND (PAGE_TOOLS_COMPRESS OR EXISTS "${site_dir}/${path}.gz"))
    set(copy "${minify_dir}/minified/${path}.gz")
  elseif(minified GREATER -1 AND PAGE_TOOLS_COMPRESS)
    set(copy "${minify_dir}/written/${path}.gz")
  elseif(PAGE_TOOLS_COMPRESS)
    list(APPEND to_compress "tree/${path}")
    list(APPEND kept_files "${path}.gz")
  elseif(EXISTS "${site_dir}/${path}.gz")
    set(copy "${site_dir}/${path}.gz")
  endif()
  if(copy)
    configure_file("${copy}" "${tree_dir}/${path}.gz" COPYONLY)
    list(APPEND kept_files "${path}.gz")
  endif()
endforeach()
remove_others("${tree_dir}" "${kept_files}")
if(to_compress)
  run_step("pageimg compress" "${work_dir}" NAMING "tree/" "${site_dir}/"
    COMMAND "${PAGE_TOOLS_PAGEIMG}" compress ${compress_level} ${to_compress})
endif()

# The list tool takes, of the tree's pages and copies, each record's source
# the smaller of the two.
file(REMOVE "${work_dir}/${list_name}")
run_step("pageimg ref" "${work_dir}" NAMING "tree/" "${site_dir}/"
  COMMAND "${PAGE_TOOLS_PAGEIMG}" ref ${ref_options} -o "${list_name}" tree)
if(PAGE_TOOLS_LINT)
  run_step("pageimg lint" "${work_dir}" NAMING "tree/" "${site_dir}/"
    COMMAND "${PAGE_TOOLS_PAGEIMG}" lint "${list_name}")
endif()

# A C file of a page that is gone goes with it.
file(STRINGS "${work_dir}/${list_name}" records)
set(c_files)
foreach(record IN LISTS records)
  if(record MATCHES "^[^ ]+ [^ ]+ [^ ]+ [^ ]+ ([^ ]+) ")
    list(APPEND c_files "${CMAKE_MATCH_1}")
  endif()
endforeach()
file(GLOB old_c_files RELATIVE "${work_dir}" "${work_dir}/*.c")
foreach(c_file IN LISTS old_c_files)
  list(FIND c_files "${c_file}" listed)
  if(listed EQUAL -1)
    file(REMOVE "${work_dir}/${c_file}")
  endif()
endforeach()
run_tool()
check_image("tree/" "${site_dir}/")
