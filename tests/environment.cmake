# Where the tests keep their files. Every CTest entry runs with its temporary folder, its XDG
# folders and the folders of the tools it starts (Dask, matplotlib) below the build tree, in
# test-env/, made here at configure time: a test run, by ./test or by ctest, leaves nothing in
# /tmp or in the home folder. What a test makes in them is still its own to remove. pytest/
# holds a base folder for each Python test (tests/python).
set(TARN_TEST_ENV_DIR ${CMAKE_BINARY_DIR}/test-env)
foreach(folder tmp cache config data state runtime pytest)
  file(MAKE_DIRECTORY ${TARN_TEST_ENV_DIR}/${folder})
endforeach()
# Qt wants its runtime folder to be the user's alone.
file(CHMOD ${TARN_TEST_ENV_DIR}/runtime
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# The environment of every test, a list: set_tests_properties(NAME PROPERTIES ENVIRONMENT
# "${TARN_TEST_ENVIRONMENT};MORE=...") for a test of add_test, tarn_discover_tests for a suite.
set(TARN_TEST_ENVIRONMENT
  TMPDIR=${TARN_TEST_ENV_DIR}/tmp
  XDG_CACHE_HOME=${TARN_TEST_ENV_DIR}/cache
  XDG_CONFIG_HOME=${TARN_TEST_ENV_DIR}/config
  XDG_DATA_HOME=${TARN_TEST_ENV_DIR}/data
  XDG_STATE_HOME=${TARN_TEST_ENV_DIR}/state
  XDG_RUNTIME_DIR=${TARN_TEST_ENV_DIR}/runtime
  # Dask's workers' folders (else dask-worker-space in the temporary folder), its configuration
  # (else ~/.config/dask) and matplotlib's (else in the XDG folders).
  DASK_TEMPORARY_DIRECTORY=${TARN_TEST_ENV_DIR}/tmp
  DASK_CONFIG=${TARN_TEST_ENV_DIR}/config/dask
  MPLCONFIGDIR=${TARN_TEST_ENV_DIR}/config/matplotlib
)

# tarn_discover_tests(TARGET [ENVIRONMENT VAR=value...]): each GoogleTest test of TARGET a CTest
# entry, listed when ctest runs, with the tests' environment and the variables given.
function(tarn_discover_tests target)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)
  # gtest_discover_tests would pass a list value on as separate words, so the environment is
  # set by a file that CTest reads after the one that adds the tests (and names them in
  # ${target}_TESTS).
  set(environment ${TARN_TEST_ENVIRONMENT} ${ARG_ENVIRONMENT})
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(CONFIGURE OUTPUT ${file} @ONLY CONTENT [[
if(@target@_TESTS)
  set_tests_properties(${@target@_TESTS} PROPERTIES ENVIRONMENT [==[@environment@]==])
endif()
]])
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
