# Included by tests/CMakeLists.txt in the Windows build: the programs and scripts that test the
# Win32 platform and the real client under wine on the display scripts/windows_test.sh sets up.
# The ones that talk to the Linux demo server (or use its X tools) need the Linux build that
# TAVROSEL_HOST_BUILD_DIR names; scripts/test.sh passes its own.
set(TAVROSEL_HOST_BUILD_DIR "" CACHE PATH "Linux build whose demo server the Windows tests use")

foreach(tool kiosk_probe key_receiver monitor_probe session_end_sender)
    add_executable(tavrosel_win_${tool} ${CMAKE_CURRENT_LIST_DIR}/tools/${tool}.cpp)
    target_link_libraries(tavrosel_win_${tool} PRIVATE tavrosel_lockdown tavrosel_platform_probe
        tavrosel_platform glfw)
    tavrosel_warnings(tavrosel_win_${tool})
endforeach()

# A GUI program like the client, with the client's entry and fatal message.
add_executable(tavrosel_win_fatal_message_probe WIN32 ${CMAKE_CURRENT_LIST_DIR}/tools/fatal_message_probe.cpp)
target_link_libraries(tavrosel_win_fatal_message_probe PRIVATE tavrosel_entry_gui tavrosel_app)
tavrosel_warnings(tavrosel_win_fatal_message_probe)
add_test(NAME windows.fatal_message_box_under_wine
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/fatal_message_test.sh
        $<TARGET_FILE:tavrosel_win_fatal_message_probe>)
set_tests_properties(windows.fatal_message_box_under_wine PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 120 RUN_SERIAL TRUE)

add_executable(tavrosel_win_install_probe ${CMAKE_CURRENT_LIST_DIR}/tools/install_probe.cpp)
target_link_libraries(tavrosel_win_install_probe PRIVATE tavrosel_platform_probe)
tavrosel_warnings(tavrosel_win_install_probe)

# The next release for the update test: the same sources and libraries with the version raised
# (patch + 1, code + 1), which only the version object and the exe's resources tell apart, and its
# installer. Nothing else is built twice.
tavrosel_read_version(current_version current_code)
string(REGEX MATCH "^([0-9]+\\.[0-9]+)\\.([0-9]+)$" _ "${current_version}")
math(EXPR next_patch "${CMAKE_MATCH_2} + 1")
set(TAVROSEL_NEXT_VERSION "${CMAKE_MATCH_1}.${next_patch}")
math(EXPR TAVROSEL_NEXT_CODE "${current_code} + 1")
tavrosel_client_executable(tavrosel-exam-next ${PROJECT_SOURCE_DIR}/src/common/version.cpp)
set_target_properties(tavrosel-exam-next PROPERTIES OUTPUT_NAME tavrosel-exam
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/next)
target_compile_definitions(tavrosel-exam-next PRIVATE
    TAVROSEL_VERSION_NAME="${TAVROSEL_NEXT_VERSION}" TAVROSEL_VERSION_CODE=${TAVROSEL_NEXT_CODE})
tavrosel_windows_resources(tavrosel-exam-next "Tavrosel Exam Browser" ${TAVROSEL_NEXT_VERSION}
    ${TAVROSEL_NEXT_CODE})
tavrosel_installer(tavrosel-installer-next tavrosel-exam-next ${TAVROSEL_NEXT_VERSION})

add_test(NAME windows.installer_under_wine
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/install_test.sh
        ${CMAKE_BINARY_DIR}/TavroselExamSetup-${current_version}.exe ${current_version}
        $<TARGET_FILE:tavrosel_win_install_probe> ${CMAKE_BINARY_DIR}/wine-installer)
set_tests_properties(windows.installer_under_wine PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 300)

add_test(NAME windows.kiosk_hook_under_wine
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/hook_test.sh
        $<TARGET_FILE:tavrosel_win_kiosk_probe> $<TARGET_FILE:tavrosel_win_key_receiver>)
set_tests_properties(windows.kiosk_hook_under_wine PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 180 RUN_SERIAL TRUE)

if(EXISTS ${PROJECT_SOURCE_DIR}/../shared/qr-samples)
    add_test(NAME windows.exam_tool_qr_samples
        COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:tavrosel-exam-tool>
            "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
            -DSAMPLES=${PROJECT_SOURCE_DIR}/../shared/qr-samples
            -P ${CMAKE_CURRENT_LIST_DIR}/qr_tool_samples.cmake)
endif()

if(TAVROSEL_HOST_BUILD_DIR)
    set(host_server ${TAVROSEL_HOST_BUILD_DIR}/tools/demo_server/tavrosel-demo-server)
    add_test(NAME windows.client_smoke_under_wine
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/smoke_test.sh $<TARGET_FILE:tavrosel-exam>
            ${host_server} ${TAVROSEL_HOST_BUILD_DIR}/tests/tavrosel_smoke_close_window
            $<TARGET_FILE:tavrosel_win_session_end_sender>)
    set_tests_properties(windows.client_smoke_under_wine PROPERTIES
        SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)
    add_test(NAME windows.two_monitors_refused_under_wine
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/monitors_test.sh
            $<TARGET_FILE:tavrosel_win_monitor_probe> $<TARGET_FILE:tavrosel-exam> ${host_server}
            ${CMAKE_BINARY_DIR}/wine-two-monitors)
    set_tests_properties(windows.two_monitors_refused_under_wine PROPERTIES
        SKIP_RETURN_CODE 77 TIMEOUT 300)
    add_test(NAME windows.update_under_wine
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/update_test.sh
            ${CMAKE_BINARY_DIR}/TavroselExamSetup-${current_version}.exe ${current_version}
            ${CMAKE_BINARY_DIR}/TavroselExamSetup-${TAVROSEL_NEXT_VERSION}.exe
            ${TAVROSEL_NEXT_VERSION} ${TAVROSEL_NEXT_CODE}
            $<TARGET_FILE:tavrosel_win_install_probe> ${host_server}
            ${TAVROSEL_HOST_BUILD_DIR}/tests/tavrosel_smoke_close_window
            ${CMAKE_BINARY_DIR}/wine-update)
    set_tests_properties(windows.update_under_wine PROPERTIES
        SKIP_RETURN_CODE 77 TIMEOUT 600)
    add_test(NAME windows.schannel_verification_under_wine
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/tls_test.sh $<TARGET_FILE:tavrosel_api_tests>
            ${host_server})
    set_tests_properties(windows.schannel_verification_under_wine PROPERTIES
        SKIP_RETURN_CODE 77 TIMEOUT 180)
endif()
