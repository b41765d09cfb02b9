# Runs tavrosel-exam-tool (TOOL, through EMULATOR when set: wine) for a few inputs and checks
# exit code and output.
function(expect_run code pattern)
    execute_process(COMMAND ${EMULATOR} ${TOOL} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL code)
        message(FATAL_ERROR "tool ${ARGN}: exit ${rc}, expected ${code}\n${out}${err}")
    endif()
    if(NOT "${out}${err}" MATCHES "${pattern}")
        message(FATAL_ERROR "tool ${ARGN}: output does not match '${pattern}'\n${out}${err}")
    endif()
endfunction()

expect_run(0 "\"normalized\": \"123\"" entry MTIz)
expect_run(0 "\"kind\": \"CbtLoginTarget\",[ \n]*\"token\": \"XYZ9\"" qr ${FIXTURES}/qr/png_named.jpg)
# The demo's QR picture (scripts/demo_qr.sh) reads as its token.
expect_run(0 "\"text\": \"UTS-MTK-10\",[^}]*\"token\": \"UTS-MTK-10\"" qr ${DEMO_QR})
expect_run(1 "Format gambar tidak dikenali \\(gunakan PNG/JPG/BMP\\): " qr ${FIXTURES}/qr/token.gif)
expect_run(2 "Penggunaan: tavrosel-exam-tool qr FILE" qr)
expect_run(2 "Penggunaan: tavrosel-exam-tool entry TEKS" entry a b)
expect_run(2 "Penggunaan: tavrosel-exam-tool <perintah>")
expect_run(0 "\"action_url\": \"https://docs.google.com/forms/u/0/d/e/[^\"]*/formResponse\"" form ${FIXTURES}/gform/sample-05.html)
expect_run(0 "\"form_url\": \"https://forms.gle/x\"" form ${FIXTURES}/gform/sample-05.html --final-url https://forms.gle/x)
expect_run(1 "\"message\": \"Data struktur Google Form \\(FB_PUBLIC_LOAD_DATA_\\) tidak ditemukan" form ${FIXTURES}/gform/sample-11.json)
expect_run(2 "Penggunaan: tavrosel-exam-tool form URL-atau-FILE" form)
