# One place that sets up every target of the project the same way.

# gleanix_setup_target(<target>)
# C++17 as a usage requirement, warnings on for our own code only.
function(gleanix_setup_target target)
  target_compile_features(${target} PUBLIC cxx_std_17)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(GLEANIX_SANITIZE)
    # A report ends the run, so that a test with one fails.
    target_compile_options(${target} PRIVATE -fsanitize=${GLEANIX_SANITIZE} -fno-sanitize-recover=all
                                             -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=${GLEANIX_SANITIZE})
  endif()
  if(TARGET gleanixqtsync)
    # First, so that our calls of Qt's locks bind to it (scripts/sanitize/).
    target_link_libraries(${target} PRIVATE gleanixqtsync)
  endif()
  if(GLEANIX_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# gleanix_add_library(<name> SHARED|STATIC SOURCES ... )
# Adds the library, an alias Gleanix::<name>, and the common setup.
function(gleanix_add_library name kind)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${name} ${kind} ${ARG_SOURCES})
  add_library(Gleanix::${name} ALIAS ${name})
  gleanix_setup_target(${name})
endfunction()

# gleanix_add_test(<name> SOURCES ... LIBS ... [GUI] [TIMEOUT s] [LABELS ...])
# One Qt Test executable registered with CTest. GUI tests run on the offscreen
# platform so that no display is needed.
function(gleanix_add_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  gleanix_setup_target(${name})
  target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set(env "QT_QPA_PLATFORM=offscreen" "GLEANIX_BUILD_DIR=${PROJECT_BINARY_DIR}"
          "GLEANIX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(GLEANIX_SANITIZE)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 4") # sanitized code runs several times slower
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# Adds the sub-folders of the current folder that carry a CMakeLists.txt,
# in the order given.
macro(gleanix_add_subdirectories)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endmacro()
