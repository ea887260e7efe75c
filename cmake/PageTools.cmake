# page_tools_add_pages(<name> LIST <reference list> [LINT] [VERIFY] [LINKS [LINKS_ALLOW glob...]]
#                      [COMPRESS [BEST]] [MINIFY [MINIFY_EXCLUDE glob...]]
#                      [IMAGE_BUDGET bytes] [DATA_BUDGET bytes] [SIZE_REPORT])
# page_tools_add_pages(<name> DIRECTORY <dir> [PREFIX p] [IMAGE_ONLY] [SHORT_NAMES]
#                      [EXCLUDE glob...] [IMAGE_ONLY_FILES glob...] [KEEP glob...]
#                      [the same options])
#
# Runs PageTools::tool at build time over one reference list and gives an
# INTERFACE target <name> whose include directory holds hp_file.h and the C
# files, so that the one source file that includes hp_file.h needs only
#   target_link_libraries(<firmware> PRIVATE <name>)
# The list's sources are named relative to the list's directory.  tool runs in
# a directory of its own, ${CMAKE_CURRENT_BINARY_DIR}/<name>.run, on copies of
# the list and its sources made there, so nothing is ever written into the
# source tree; of its outputs (hp_file.h, the C files, hp_merge), only those
# whose bytes changed are copied into the include directory,
# ${CMAKE_CURRENT_BINARY_DIR}/<name>, so that the others keep their time and
# nothing that includes them is compiled again: an edit of a page of the image
# only compiles no source of the firmware.  The step's own output is a stamp
# file, <name>.run/<name>.stamp, touched at the end of every run that passes,
# the include directory's files its byproducts, which Ninja reads back after
# the step (CMake marks a custom command restat) and Make finds as they are.
#
# DIRECTORY takes a site's whole tree instead: at every build that follows a
# change in it, `pageimg stage` takes the tree into the build tree, and tool
# runs over the list it writes.  stage judges the tree in the site's own
# names, renames, rewrites, minifies and compresses its pages as the options
# say, and writes the step's dependency file from its own walk, which names
# every directory and every page of the site.  A file added or removed is
# taken by the next build; a file stage refuses, or whose name the build
# tools cannot carry (as LIST refuses at configure time), fails the build.
# The outputs are hp_file.h and hp_merge, which include and hold the C files.
# A directory that is, holds or lies inside one the step writes in fails the
# configuration.
#
#   PREFIX p              puts p before every page name (stage --prefix).
#   IMAGE_ONLY            makes every page one of the image only, of any size.
#   SHORT_NAMES           gives a path whose page name does not fit the image's
#                         19 characters a short name from its hash, and rewrites
#                         every reference to it (stage --short-names; not on
#                         Windows, whose pageimg has no rewriter).
#   EXCLUDE glob...       leaves out what gitignore-style globs match, by paths
#                         below dir ('**' included).
#   IMAGE_ONLY_FILES glob...  makes the pages the globs match pages of the
#                         image only, every other page compiled in.
#   KEEP glob...          keeps the names of the pages the globs match, which
#                         code building URLs at run time asks for.
#
#   LINT      runs `pageimg lint` on the list before tool.
#   VERIFY    runs `pageimg verify hp_merge --list` after tool.
#   LINKS     checks that every link of the pages names one, in the source
#             tree's files as written, before any is renamed, minified or
#             compressed, so that each problem stands at a line and column of
#             the user's own file, named by its absolute path: with LIST,
#             `pageimg links` on the list before tool; with DIRECTORY,
#             `pageimg stage --links`.  --allow for each glob of
#             LINKS_ALLOW (what the firmware serves itself).  A Windows host
#             refuses it at configure time (its pageimg has no link finders).
#   COMPRESS  makes the gzip copies with `pageimg compress` in the build tree,
#             so that the source tree holds only the plain pages: with LIST, a
#             record's source X.gz that the list's directory lacks, from the
#             page X there; with DIRECTORY, every page's.  A Windows host
#             refuses both at configure time (its pageimg makes no gzip copy).
#             BEST makes them with --best.
#   MINIFY    minifies the text pages (html, htm, css, js, svg, json, xml) in
#             the build tree with Debian's minify, found at configure time,
#             before they are compressed, but those named *.min.* and those
#             matching a glob of MINIFY_EXCLUDE (paths below the list's
#             directory, '*' matching '/' too; with DIRECTORY, below dir and
#             gitignore-style, as EXCLUDE reads them).  A page minified is
#             taken only when its gzip copy, at the build's level, is smaller
#             than the page's as written; a copy X.gz in the source tree is
#             then made again from it.  (On Windows, whose pageimg makes no
#             copy, the DIRECTORY form takes it where it is smaller than the
#             page and than the site's copy X.gz, which then goes; the LIST
#             form, which weighs it by its copy, is refused at configure
#             time.)  A page minify fails on fails the build.
#   IMAGE_BUDGET  fails the build when hp_merge takes more than bytes, and
#   DATA_BUDGET   when the compiled-in arrays do (each page with its closing
#             NUL, whatever the firmware's memory model), with the line of
#             `pageimg size` that names the budget and by how much it is over.
#   SIZE_REPORT  writes <name>.size.html beside hp_merge, the page of
#             `pageimg size --html`: a treemap of the image and its tables.
#
# Diagnostics of stage, lint and verify name the source tree's files, not their
# copies in the build tree; each line of a check begins with the check (LINT:,
# VERIFY:, LINKS:).
#
# The target's property PAGE_TOOLS_IMAGE holds the path of hp_merge, for a flash
# or image step; such a step depends on that file and on the target
# <name>_pages, which runs tool.
#
# A run that fails (tool's exit status 1, a missing source, a failed check)
# fails the build with the programs' messages in the log and removes the
# stamp and the outputs in the include directory, so the next build runs it
# again until the list is mended.
#
# A name that the build tools cannot all carry fails the configuration, naming
# the record and the byte: the names of the list's records that tool converts,
# the list's own name and its directory may hold only ASCII letters and
# digits, bytes from 0x80 up, the bytes that network/tool/io/depfile_word.h
# gives as a dependency file's plain ones but ']' (and the directory blanks
# too); a leading '~' is CMake's home directory, and a name ending in ')'
# after a '(' Make's archive member.

include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/PageToolsNames.cmake")

# Sets out_var, in the caller, to the value of the constant name as the C++
# header at path (below network/tool) defines it, on a line of its own: a
# number ("... name = 19;") or a string in plain double quotes ("... name[] =
# "hp_merge";").  The header lies beside this file where the package is
# installed, in the source tree otherwise.  Read line by line: a CMake list of
# the lines would be split at their ';' and brackets.
function(_page_tools_constant path name out_var)
  get_filename_component(file_name "${path}" NAME)
  set(header "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${file_name}")
  if(NOT EXISTS "${header}")
    set(header "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../network/tool/${path}")
  endif()
  set(string_form "^[a-z ]+ ${name}\\[\\] = \"([^\"\\]*)\"")
  set(number_form "^[a-z_ ]+ ${name} = ([0-9]+)")
  file(STRINGS "${header}" line REGEX "${string_form}|${number_form}")
  if(line MATCHES "${string_form}")
    set(${out_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(line MATCHES "${number_form}")
    set(${out_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    message(FATAL_ERROR "page_tools_add_pages: ${header} defines no ${name}")
  endif()
endfunction()

# Sets, in the caller, what tool and the dependency file's rule define once
# in their headers: field_limits, the longest word of each of a record's six
# fields; image_only_word; own_files, the tool's own files tmp_head, tmp_con,
# hp_merge and hp_file.h, as list_names; and plain_bytes, backslashed_bytes
# and doubled_bytes of depfile_word.h.
function(_page_tools_read_headers)
  set(field_limits)
  foreach(limit kPageNameLongest kSourceNameLongest kFlagLongest kFlagLongest
      kCFileNameLongest kArrayNameLongest)
    _page_tools_constant(http/record_fields.h ${limit} value)
    list(APPEND field_limits ${value})
  endforeach()
  set(field_limits "${field_limits}" PARENT_SCOPE)
  _page_tools_constant(http/record_fields.h kImageOnlyWord value)
  set(image_only_word "${value}" PARENT_SCOPE)
  foreach(own head_p content_p fname_merge fname_include)
    _page_tools_constant(http/tool_files.h ${own} value)
    set(${own} "${value}" PARENT_SCOPE)
  endforeach()
  foreach(kind Plain Backslashed Doubled)
    _page_tools_constant(io/depfile_word.h kDepfile${kind}Bytes value)
    string(TOLOWER "${kind}" variable)
    set(${variable}_bytes "${value}" PARENT_SCOPE)
  endforeach()
endfunction()

# Fails the configuration when name, which what says what it is, is one that
# the build tools cannot carry.
function(_page_tools_check_name name blank_allowed what)
  _page_tools_name_refusal("${name}" ${blank_allowed} refusal)
  if(refusal)
    message(FATAL_ERROR "page_tools_add_pages: ${what} '${name}': ${refusal}")
  endif()
endfunction()

# Reads the reference list at list_path as tool does (words split at the bytes
# 0x09 to 0x0D and 0x20, nothing read behind the first Ctrl-Z, six words a
# record) and sets, in the caller, sources_var and c_files_var to the sources
# of the records whose pages tool reads and the C files of those it converts:
# a record with a word too long for its field (field_limits, the caller's), cut
# short by the end of the list, or with only one of C file and array name
# image_only_word has neither, a page of the image only (both image_only_word)
# no C file.
#
# Fails the configuration at a source or C file of such a record that the
# build tools cannot carry.
function(_page_tools_read_list list_path sources_var c_files_var)
  file(READ "${list_path}" content)
  string(ASCII 26 end_of_text)
  string(FIND "${content}" "${end_of_text}" end)
  if(end GREATER -1)
    string(SUBSTRING "${content}" 0 ${end} content)
  endif()
  # CMake lists cannot carry these; the message names the one the list holds.
  string(REGEX MATCH "[][;]" refused "${content}")
  if(NOT refused STREQUAL "")
    message(FATAL_ERROR "page_tools_add_pages: ${list_path} holds '${refused}', "
      "which CMake cannot take in a file name")
  endif()
  string(ASCII 9 10 11 12 13 32 separators)
  string(REGEX MATCHALL "[^${separators}]+" words "${content}")
  set(sources)
  set(c_files)
  list(LENGTH words word_count)
  set(first 0)
  math(EXPR last "${first} + 5")
  while(last LESS word_count)
    set(fits TRUE)
    foreach(field RANGE 5)
      math(EXPR index "${first} + ${field}")
      list(GET words ${index} word)
      list(GET field_limits ${field} limit)
      string(LENGTH "${word}" length)
      if(length GREATER limit)
        set(fits FALSE)
      endif()
    endforeach()
    if(fits)
      math(EXPR source_index "${first} + 1")
      math(EXPR c_file_index "${first} + 4")
      math(EXPR array_index "${first} + 5")
      math(EXPR record "${first} / 6 + 1")
      list(GET words ${first} page)
      list(GET words ${source_index} source)
      list(GET words ${c_file_index} c_file)
      list(GET words ${array_index} array)
      set(named_by "${list_path}: record ${record} (${page}):")
      if(c_file STREQUAL image_only_word AND array STREQUAL image_only_word)
        _page_tools_check_name("${source}" FALSE "${named_by} the source")
        list(APPEND sources "${source}")
      elseif(NOT c_file STREQUAL image_only_word AND NOT array STREQUAL image_only_word)
        _page_tools_check_name("${source}" FALSE "${named_by} the source")
        _page_tools_check_name("${c_file}" FALSE "${named_by} the C file")
        list(APPEND sources "${source}")
        list(APPEND c_files "${c_file}")
      endif()
    endif()
    math(EXPR first "${first} + 6")
    math(EXPR last "${first} + 5")
  endwhile()
  list(REMOVE_DUPLICATES sources)
  list(REMOVE_DUPLICATES c_files)
  set(${sources_var} "${sources}" PARENT_SCOPE)
  set(${c_files_var} "${c_files}" PARENT_SCOPE)
endfunction()

# Fails the configuration unless name, a word of the list at list_path, is a
# relative path that stays inside work_dir, the directory that tool runs in.
function(_page_tools_check_inside name list_path work_dir what)
  get_filename_component(resolved "${name}" ABSOLUTE BASE_DIR "${work_dir}")
  string(FIND "${resolved}" "${work_dir}/" at)
  if(IS_ABSOLUTE "${name}" OR NOT at EQUAL 0)
    message(FATAL_ERROR "page_tools_add_pages: ${list_path} names the ${what} '${name}', "
      "which is not a file inside the list's directory")
  endif()
endfunction()


# Writes, to run_file, a set() of each variable named after it with the
# caller's value, for the build step to include: only when the text changes,
# so that an unchanged configuration re-runs nothing, and taken as it stands,
# since names and options may hold "${", "@", quotes and brackets.  Each value
# is a bracket argument of more '='s than any "]=...]" in it holds, its own
# last ']' counted, so that no value ends its bracket, and begins on a line
# of its own, which CMake drops, so that a newline it begins with stays.
function(_page_tools_write_run_file run_file)
  set(run_text "")
  foreach(variable IN LISTS ARGN)
    set(equals "")
    while("${${variable}}]" MATCHES "]${equals}]")
      string(APPEND equals "=")
    endwhile()
    string(APPEND run_text "set(${variable} [${equals}[\n${${variable}}]${equals}])\n")
  endforeach()
  set(old_run_text "")
  if(EXISTS "${run_file}")
    file(READ "${run_file}" old_run_text)
  endif()
  if(NOT old_run_text STREQUAL run_text)
    file(WRITE "${run_file}" "${run_text}")
  endif()
endfunction()

# Fails the configuration when the site's directory site_dir is, holds or
# lies inside one of the directories that the build step writes in (ARGN),
# links followed: the step would remove the site's C files, write its own
# into the site and take its copies for pages at the next build.
function(_page_tools_check_apart site_dir)
  get_filename_component(site "${site_dir}" REALPATH)
  foreach(step_dir IN LISTS ARGN)
    get_filename_component(step "${step_dir}" REALPATH)
    string(FIND "${step}/" "${site}/" site_at)
    string(FIND "${site}/" "${step}/" step_at)
    set(relation "")
    if(site STREQUAL step)
      set(relation "is")
    elseif(site_at EQUAL 0 OR site STREQUAL "/")
      set(relation "holds ${step_dir},")
    elseif(step_at EQUAL 0)
      set(relation "lies inside ${step_dir},")
    endif()
    if(relation)
      message(FATAL_ERROR "page_tools_add_pages: ${site_dir} ${relation} a directory the build "
        "writes in: the site's files would be taken for the build's and the build's for the "
        "site's")
    endif()
  endforeach()
endfunction()

# Fails the configuration when prefix, which every page name begins with,
# holds a byte no page name can carry through this build: white space or a
# control byte (a reference list's word ends there), '"' or '\' (hp_file.h
# holds the names in strings), or ';', '[' or ']' (CMake's lists).
function(_page_tools_check_prefix prefix)
  string(ASCII 1 first_control)
  string(ASCII 127 delete)
  if(prefix MATCHES "([]${first_control}- \";[\\${delete}])")
    set(byte "'${CMAKE_MATCH_1}'")
    string(HEX "${CMAKE_MATCH_1}" hex)
    string(TOUPPER "${hex}" hex)
    if(hex STRLESS "20" OR hex STREQUAL "7F")
      set(byte "byte 0x${hex}")
    endif()
    message(FATAL_ERROR "page_tools_add_pages: PREFIX holds ${byte}, which no page name can "
      "carry through the build")
  endif()
endfunction()

# Fails the configuration when the globs of the option keyword, the list
# value, cannot reach the build step as the items CMake split them into: a
# CMake list never splits between a '[' and its ']', so that a ']' no '['
# opens, a '[' no ']' closes, or a ';' between them would run the items
# together in the step's own lists.
function(_page_tools_check_brackets keyword value)
  string(LENGTH "${value}" length)
  set(depth 0)
  set(after_backslash FALSE)
  set(broken FALSE)
  if(length GREATER 0)
    math(EXPR last "${length} - 1")
    foreach(at RANGE ${last})
      string(SUBSTRING "${value}" ${at} 1 byte)
      if(byte STREQUAL "[")
        math(EXPR depth "${depth} + 1")
      elseif(byte STREQUAL "]")
        math(EXPR depth "${depth} - 1")
      elseif(byte STREQUAL ";" AND NOT after_backslash AND NOT depth EQUAL 0)
        set(broken TRUE)
      endif()
      set(after_backslash FALSE)
      if(byte STREQUAL "\\")
        set(after_backslash TRUE)
      endif()
    endforeach()
  endif()
  if(broken OR NOT depth EQUAL 0)
    message(FATAL_ERROR "page_tools_add_pages: ${keyword} holds a '[' or ']' without its pair, "
      "or a ';' between them, which CMake's lists cannot carry: the globs after it would run "
      "together")
  endif()
endfunction()

function(page_tools_add_pages name)
  set(options LINT VERIFY LINKS COMPRESS BEST MINIFY IMAGE_ONLY SHORT_NAMES SIZE_REPORT)
  set(one_value_keywords LIST DIRECTORY PREFIX IMAGE_BUDGET DATA_BUDGET)
  set(multi_value_keywords MINIFY_EXCLUDE LINKS_ALLOW EXCLUDE IMAGE_ONLY_FILES KEEP)
  cmake_parse_arguments(PARSE_ARGV 1 arg "${options}" "${one_value_keywords}"
    "${multi_value_keywords}")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "page_tools_add_pages: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_LIST AND NOT arg_DIRECTORY)
    message(FATAL_ERROR "page_tools_add_pages: LIST <reference list> or DIRECTORY <dir> is "
      "required")
  endif()
  foreach(pair "LIST;DIRECTORY" "PREFIX;DIRECTORY" "IMAGE_ONLY;DIRECTORY" "SHORT_NAMES;DIRECTORY"
      "EXCLUDE;DIRECTORY" "IMAGE_ONLY_FILES;DIRECTORY" "KEEP;DIRECTORY" "BEST;COMPRESS"
      "MINIFY_EXCLUDE;MINIFY" "LINKS_ALLOW;LINKS")
    list(GET pair 0 given)
    list(GET pair 1 needed)
    if(NOT DEFINED arg_${given} OR NOT arg_${given})
      continue()
    endif()
    if(given STREQUAL "LIST" AND arg_DIRECTORY)
      message(FATAL_ERROR "page_tools_add_pages: LIST and DIRECTORY exclude each other")
    elseif(NOT given STREQUAL "LIST" AND NOT arg_${needed})
      message(FATAL_ERROR "page_tools_add_pages: ${given} is valid only with ${needed}")
    endif()
  endforeach()
  foreach(budget IMAGE_BUDGET DATA_BUDGET)
    if(DEFINED arg_${budget} AND NOT arg_${budget} MATCHES "^[0-9]+$")
      message(FATAL_ERROR "page_tools_add_pages: ${budget} takes a number of bytes, not "
        "'${arg_${budget}}'")
    endif()
  endforeach()
  if((arg_LINT OR arg_VERIFY OR arg_LINKS OR arg_COMPRESS OR arg_MINIFY OR arg_DIRECTORY
      OR DEFINED arg_IMAGE_BUDGET OR DEFINED arg_DATA_BUDGET OR arg_SIZE_REPORT)
     AND NOT TARGET PageTools::pageimg)
    message(FATAL_ERROR "page_tools_add_pages: DIRECTORY, LINT, VERIFY, LINKS, COMPRESS, "
      "MINIFY, IMAGE_BUDGET, DATA_BUDGET and SIZE_REPORT need PageTools::pageimg, which this "
      "build of the page tools lacks")
  endif()
  # The Windows build's stage renames nothing and makes no gzip copy.
  if(arg_DIRECTORY AND arg_SHORT_NAMES AND CMAKE_HOST_WIN32)
    message(FATAL_ERROR "page_tools_add_pages: SHORT_NAMES needs pageimg stage --short-names, "
      "which the Windows build of pageimg lacks: it renames, and that build has no rewriter to "
      "follow the references (gumbo has no MinGW-w64 package)")
  endif()
  if(arg_DIRECTORY AND arg_COMPRESS AND CMAKE_HOST_WIN32)
    message(FATAL_ERROR "page_tools_add_pages: COMPRESS with DIRECTORY needs pageimg stage "
      "--compress, which the Windows build of pageimg lacks: that build has no gzip maker "
      "(libdeflate and Zopfli have no MinGW-w64 package); a copy X.gz that the site holds "
      "beside its page X is taken as it is")
  endif()
  if(arg_DIRECTORY AND arg_LINKS AND CMAKE_HOST_WIN32)
    message(FATAL_ERROR "page_tools_add_pages: LINKS with DIRECTORY needs pageimg stage --links, "
      "which the Windows build of pageimg lacks: its link finders need gumbo, which has no "
      "MinGW-w64 package")
  endif()
  # Nor has its pageimg links or compress, which the LIST form runs for the
  # copies a record names that are missing and to weigh each minified page by
  # its copy.
  if(arg_LIST AND arg_LINKS AND CMAKE_HOST_WIN32)
    message(FATAL_ERROR "page_tools_add_pages: LINKS with LIST needs pageimg links, "
      "which the Windows build of pageimg lacks: it needs gumbo and libdeflate, which have no "
      "MinGW-w64 package")
  endif()
  if(arg_LIST AND arg_COMPRESS AND CMAKE_HOST_WIN32)
    message(FATAL_ERROR "page_tools_add_pages: COMPRESS with LIST needs pageimg compress, which "
      "the Windows build of pageimg lacks: that build has no gzip maker (libdeflate and Zopfli "
      "have no MinGW-w64 package); the copies X.gz the list names are taken as they are")
  endif()
  if(arg_LIST AND arg_MINIFY AND CMAKE_HOST_WIN32)
    message(FATAL_ERROR "page_tools_add_pages: MINIFY with LIST needs pageimg compress, which "
      "the Windows build of pageimg lacks, to weigh each minified page by its gzip copy: that "
      "build has no gzip maker (libdeflate and Zopfli have no MinGW-w64 package); DIRECTORY "
      "takes MINIFY there")
  endif()
  set(minify_program "")
  if(arg_MINIFY)
    find_program(PAGE_TOOLS_MINIFY_PROGRAM minify)
    if(NOT PAGE_TOOLS_MINIFY_PROGRAM)
      message(FATAL_ERROR "page_tools_add_pages: MINIFY needs the program minify, of Debian's "
        "package minify (apt-get install minify), which is not installed")
    endif()
    set(minify_program "${PAGE_TOOLS_MINIFY_PROGRAM}")
  endif()

  _page_tools_read_headers()
  set(work_dir "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  set(run_dir "${CMAKE_CURRENT_BINARY_DIR}/${name}.run")
  set(stamp "${run_dir}/${name}.stamp")
  set(depfile "${CMAKE_CURRENT_BINARY_DIR}/${name}.d")
  set(run_file "${CMAKE_CURRENT_BINARY_DIR}/${name}.page_tools.cmake")
  set(minify_dir "${CMAKE_CURRENT_BINARY_DIR}/${name}.minify")
  foreach(keyword MINIFY_EXCLUDE LINKS_ALLOW EXCLUDE IMAGE_ONLY_FILES KEEP)
    _page_tools_check_brackets(${keyword} "${arg_${keyword}}")
  endforeach()
  set(minify_exclude "${arg_MINIFY_EXCLUDE}")
  set(links_allow "${arg_LINKS_ALLOW}")
  set(prefix "${arg_PREFIX}")
  _page_tools_check_prefix("${prefix}")
  set(image_budget "${arg_IMAGE_BUDGET}")
  set(data_budget "${arg_DATA_BUDGET}")
  set(size_report "")
  # What tool writes that the firmware takes, copied from run_dir into
  # work_dir where it changed.
  set(results "${fname_include}" "${fname_merge}")
  # What the firmware takes, declared once each; the run directory's files
  # are the step's own, which no other step reads.
  set(byproducts)
  if(arg_SIZE_REPORT)
    set(size_report "${work_dir}/${name}.size.html")
    list(APPEND byproducts "${size_report}")
  endif()
  set(run_variables work_dir run_dir stamp results depfile fname_include fname_merge
    backslashed_bytes doubled_bytes minify_dir minify_exclude links_allow prefix list_name
    image_budget data_budget size_report)
  if(arg_LIST)
    get_filename_component(list_path "${arg_LIST}" ABSOLUTE)
    get_filename_component(list_dir "${list_path}" DIRECTORY)
    get_filename_component(list_name "${list_path}" NAME)
    if(NOT EXISTS "${list_path}")
      message(FATAL_ERROR "page_tools_add_pages: reference list ${list_path} does not exist")
    endif()
    # An edited list re-configures by itself, so its outputs are always known.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_path}")
    _page_tools_check_name("${list_name}" FALSE "the reference list")
    # A drive's "C:" is the build tools' own.
    string(REGEX REPLACE "^[A-Za-z]:/" "/" list_dir_path "${list_dir}")
    _page_tools_check_name("${list_dir_path}" TRUE "the reference list's directory")
    _page_tools_read_list("${list_path}" sources c_files)
    foreach(c_file IN LISTS c_files)
      _page_tools_check_inside("${c_file}" "${list_path}" "${run_dir}" "C file")
      _page_tools_check_inside("${c_file}" "${list_path}" "${work_dir}" "C file")
      list(APPEND results "${c_file}")
    endforeach()
    foreach(source IN LISTS sources)
      _page_tools_check_inside("${source}" "${list_path}" "${run_dir}" "source")
    endforeach()
    list(APPEND run_variables list_path list_dir sources)
    set(run_script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/PageToolsRun.cmake")
    set(inputs "${list_path}")
    set(pages "${list_path}")
  else()
    get_filename_component(site_dir "${arg_DIRECTORY}" ABSOLUTE)
    if(NOT IS_DIRECTORY "${site_dir}")
      message(FATAL_ERROR "page_tools_add_pages: ${site_dir} is no directory")
    endif()
    _page_tools_check_apart("${site_dir}" "${work_dir}" "${run_dir}")
    string(REGEX REPLACE "^[A-Za-z]:/" "/" site_dir_path "${site_dir}")
    _page_tools_check_name("${site_dir_path}" TRUE "the directory")
    # The C files are known only when stage has run: hp_file.h, which includes
    # them, stands for them.
    set(list_name "${name}.ref")
    set(image_only "${arg_IMAGE_ONLY}")
    set(short_names "${arg_SHORT_NAMES}")
    set(exclude "${arg_EXCLUDE}")
    set(image_only_files "${arg_IMAGE_ONLY_FILES}")
    set(keep "${arg_KEEP}")
    list(APPEND run_variables site_dir image_only short_names exclude image_only_files keep
      plain_bytes)
    set(run_script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/PageToolsTree.cmake")
    # The tree's files and directories come in through the dependency file.
    set(inputs)
    set(pages "${site_dir}")
  endif()
  _page_tools_write_run_file("${run_file}" ${run_variables})

  # The sources are the run's dependencies through the dependency file that
  # each run writes: a source named as a dependency while it is missing would
  # stop the build before tool could say what is wrong.
  set(command "${CMAKE_COMMAND}" "-DPAGE_TOOLS_RUN=${run_file}"
    "-DPAGE_TOOLS_TOOL=$<TARGET_FILE:PageTools::tool>")
  set(programs PageTools::tool)
  if(TARGET PageTools::pageimg)
    list(APPEND command "-DPAGE_TOOLS_PAGEIMG=$<TARGET_FILE:PageTools::pageimg>")
    list(APPEND programs PageTools::pageimg)
  endif()
  foreach(option LINT VERIFY LINKS COMPRESS BEST)
    list(APPEND command "-DPAGE_TOOLS_${option}=${arg_${option}}")
  endforeach()
  list(APPEND command "-DPAGE_TOOLS_MINIFY=${minify_program}" -P "${run_script}")

  foreach(result IN LISTS results)
    list(APPEND byproducts "${work_dir}/${result}")
  endforeach()
  add_custom_command(
    OUTPUT "${stamp}"
    BYPRODUCTS ${byproducts}
    COMMAND ${command}
    DEPENDS ${inputs} ${programs} "${run_file}" "${run_script}"
      "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/PageToolsSteps.cmake"
      "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/PageToolsNames.cmake"
    DEPFILE "${depfile}"
    COMMENT "Translating the pages of ${pages}"
    VERBATIM)
  add_custom_target(${name}_pages DEPENDS "${stamp}")

  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE "${work_dir}")
  add_dependencies(${name} ${name}_pages)
  set_property(TARGET ${name} PROPERTY PAGE_TOOLS_IMAGE "${work_dir}/${fname_merge}")
endfunction()
