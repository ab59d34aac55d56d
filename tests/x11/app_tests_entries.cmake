# Run by ctest: one entry per line that the real-application tests print, "<name> <desktop>
# <suite>", each running that suite on that desktop.
if(NOT EXISTS "${KIV_APP_TESTS}")
    return()
endif()
execute_process(COMMAND "${KIV_APP_TESTS}" --ctest-entries OUTPUT_VARIABLE entries
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(WARNING "${KIV_APP_TESTS} --ctest-entries failed: ${status}")
    return()
endif()
string(REPLACE "\n" ";" entries "${entries}")
foreach(entry IN LISTS entries)
    if(entry STREQUAL "")
        continue()
    endif()
    string(REPLACE " " ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 desktop)
    list(GET fields 2 suite)
    add_test("${name}" "${KIV_APP_TESTS}" "--gtest_filter=${suite}.*")
    set_tests_properties("${name}" PROPERTIES TIMEOUT 600 WORKING_DIRECTORY "${KIV_APP_TESTS_DIR}"
                         ENVIRONMENT "KIV_TEST_DESKTOP=${desktop}")
endforeach()
