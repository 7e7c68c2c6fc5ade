# Build-time settings. Each is a cache variable so a packager can override it
# with -D on the cmake command line.
set(KORVEL_DEFAULT_API_URL "https://api.korvel.cloud" CACHE STRING "Default API base URL (HTTPS origin, no trailing slash)")
set(KORVEL_WEB_HOST "korvel.cloud" CACHE STRING "Web host that publishes the version manifest and executables")
set(KORVEL_WEB_ORIGIN "https://korvel.cloud" CACHE STRING "Origin of the service's web site")
set(KORVEL_DOCS_URL "https://korvel.cloud/docs/cli" CACHE STRING "CLI documentation page")
set(KORVEL_UPDATE_PUBLIC_KEY "" CACHE STRING "Release signing key 'korvel update' accepts: base64 of the raw 32-byte Ed25519 public key (tools/release-public-key.sh); empty: the build cannot update itself")
set(KORVEL_DNS_RESOLVER "1.1.1.1:53" CACHE STRING "Public DNS resolver used for every name lookup (IPv4 address:port)")

find_package(Git QUIET)
set(_git_version "dev")
set(_git_date "unknown")
set(_git_commit "unknown")
if(GIT_FOUND AND EXISTS "${CMAKE_SOURCE_DIR}/.git")
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --always --dirty
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE _out RESULT_VARIABLE _rc
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(_rc EQUAL 0 AND _out)
    set(_git_version "${_out}")
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%cs
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE _out RESULT_VARIABLE _rc
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(_rc EQUAL 0 AND _out)
    set(_git_date "${_out}")
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE _out RESULT_VARIABLE _rc
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(_rc EQUAL 0 AND _out)
    set(_git_commit "${_out}")
  endif()
endif()
# Left empty, the identity is read from git at every configure, so it never
# goes stale in a long-lived build directory.
set(KORVEL_VERSION "" CACHE STRING "Version reported by 'korvel version' (empty: from git)")
set(KORVEL_BUILD_DATE "" CACHE STRING "Build date, year-month-day (empty: from git)")
set(KORVEL_COMMIT "" CACHE STRING "Seven-digit commit (empty: from git)")
foreach(_v VERSION BUILD_DATE COMMIT)
  if(KORVEL_${_v})
    set(KORVEL_${_v}_VALUE "${KORVEL_${_v}}")
  endif()
endforeach()
if(NOT KORVEL_VERSION_VALUE)
  set(KORVEL_VERSION_VALUE "${_git_version}")
endif()
if(NOT KORVEL_BUILD_DATE_VALUE)
  set(KORVEL_BUILD_DATE_VALUE "${_git_date}")
endif()
if(NOT KORVEL_COMMIT_VALUE)
  set(KORVEL_COMMIT_VALUE "${_git_commit}")
endif()
