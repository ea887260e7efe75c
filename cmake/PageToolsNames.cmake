# What keeps a file name out of a build of page_tools_add_pages, shared by the
# configuration (PageTools.cmake) and the build step of the DIRECTORY form
# (PageToolsTree.cmake), which meets the site's file names only at build time.

include_guard(GLOBAL)

# Sets out_var, in the caller, to what keeps name out of the build's file
# names (see PageTools.cmake), or to "" when nothing does; a blank is allowed where
# blank_allowed is true.  plain_bytes is the caller's, from
# _page_tools_read_headers.
function(_page_tools_name_refusal name blank_allowed out_var)
  set(refusal "")
  string(LENGTH "${name}" length)
  # Paths of the plainest bytes, what a site's pages mostly are, are looked
  # at as a whole; any other byte by byte.
  if(NOT name MATCHES "^[A-Za-z0-9_./-]*$" AND length GREATER 0)
    math(EXPR last "${length} - 1")
    foreach(at RANGE ${last})
      string(SUBSTRING "${name}" ${at} 1 byte)
      string(HEX "${byte}" hex)
      string(TOUPPER "${hex}" hex)
      string(FIND "${plain_bytes}" "${byte}" plain)
      if(byte MATCHES "^[A-Za-z0-9]$" OR hex STRGREATER_EQUAL "80"
         OR (plain GREATER -1 AND NOT byte STREQUAL "]")
         OR (blank_allowed AND byte STREQUAL " "))
        continue()
      endif()
      if(hex STRLESS "20" OR hex STREQUAL "7F")
        set(refusal "the build tools cannot carry byte 0x${hex} in a file name")
      else()
        set(refusal "the build tools cannot carry '${byte}' in a file name")
      endif()
      break()
    endforeach()
  endif()
  if(NOT refusal AND name MATCHES "^~")
    set(refusal "CMake reads a leading '~' as a home directory")
  elseif(NOT refusal AND name MATCHES "[(].*[)]$")
    set(refusal "Make reads a name ending in ')' after a '(' as an archive member")
  endif()
  set(${out_var} "${refusal}" PARENT_SCOPE)
endfunction()
