# Runs the Windows tavrosel-exam-tool.exe (TOOL, through EMULATOR: wine) as "qr FILE" on every
# picture of the shared samples (SAMPLES) and counts the pictures it reads a text from (exit 0).
# ZBar alone reads 41 of them (39 exactly as their text files say; the in-process test
# QrSamplesWindowsTest compares each text with ZBar's own); the tool must read at least as many,
# and answer every other picture with the dialog's message (exit 1), never fail otherwise.
file(GLOB pictures ${SAMPLES}/*.png ${SAMPLES}/*.jpg ${SAMPLES}/*.bmp)
if(NOT pictures)
    message(FATAL_ERROR "no QR samples in ${SAMPLES}")
endif()
set(read 0)
foreach(picture IN LISTS pictures)
    execute_process(COMMAND ${EMULATOR} ${TOOL} qr ${picture} RESULT_VARIABLE rc
        OUTPUT_VARIABLE out ERROR_QUIET)
    if(rc EQUAL 0)
        math(EXPR read "${read} + 1")
    elseif(NOT rc EQUAL 1 OR NOT out MATCHES "QR Code (tidak ditemukan|terdeteksi tetapi gagal)")
        message(FATAL_ERROR "tool qr ${picture}: exit ${rc}\n${out}")
    endif()
endforeach()
list(LENGTH pictures total)
message(STATUS "read: ${read} of ${total}")
if(read LESS 41)
    message(FATAL_ERROR "the tool read ${read} of ${total} samples; ZBar alone reads 41")
endif()
