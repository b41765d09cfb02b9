# tavrosel_installer(<target> <client exe target> <version name>)
# TavroselExamSetup-<version>.exe in the build folder, made by NSIS (Debian's `nsis`; makensis
# runs on Linux) from installer/setup.nsi with the client of <client exe target> and the
# technicians' tool. Built with the default target.
find_program(TAVROSEL_MAKENSIS makensis)
if(NOT TAVROSEL_MAKENSIS)
    message(FATAL_ERROR "makensis not found (Debian package nsis; scripts/windows_deps.sh installs it)")
endif()

function(tavrosel_installer target client version)
    set(out ${CMAKE_BINARY_DIR}/TavroselExamSetup-${version}.exe)
    set(script_dir ${PROJECT_SOURCE_DIR}/installer)
    set(icon ${PROJECT_SOURCE_DIR}/resources/windows/tavrosel-exam.ico)
    add_custom_command(OUTPUT ${out}
        COMMAND ${TAVROSEL_MAKENSIS} -V2 -DAPP_VERSION=${version}
            -DAPP_EXE=$<TARGET_FILE:${client}> -DAPP_TOOL=$<TARGET_FILE:tavrosel-exam-tool>
            -DAPP_ICON=${icon} -DOUT_FILE=${out} ${script_dir}/setup.nsi
        WORKING_DIRECTORY ${script_dir}
        DEPENDS ${client} tavrosel-exam-tool ${script_dir}/setup.nsi
            ${script_dir}/setup_common.nsh ${icon}
        COMMENT "NSIS: TavroselExamSetup-${version}.exe"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${out})
endfunction()
