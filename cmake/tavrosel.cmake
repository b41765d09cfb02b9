# Shared build helpers: warnings, sanitizers, one library per source folder, embedded files.

set(TAVROSEL_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
if(TAVROSEL_WERROR)
    list(APPEND TAVROSEL_WARNINGS -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 at -O2 and above reports `"text" + std::string(...)` as an overlapping memcpy inside
    # libstdc++ (GCC bug 105329); the warning says nothing about our code there.
    list(APPEND TAVROSEL_WARNINGS -Wno-restrict)
endif()

if(TAVROSEL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Asio 1.22 looks for clang's coroutines-TS macros; clang 14 implements the C++20 ones.
    add_compile_definitions(ASIO_HAS_CO_AWAIT=1 ASIO_HAS_STD_COROUTINE=1)
endif()

if(TAVROSEL_FUZZ)
    # Every library gets coverage instrumentation; only the fuzz programs link libFuzzer's main.
    # clang 14 cannot emit the -fsanitize=function prologue of a coroutine built with coverage
    # ("Cannot represent a difference across sections"), so that one check is left out.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()

function(tavrosel_warnings target)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${TAVROSEL_WARNINGS}>)
endfunction()

# tavrosel_module(<folder> [UI_ALL] [DEPS <targets>...] [UI_DEPS <targets>...])
# Builds src/<folder>/*.cpp into tavrosel_<folder>. Files named *_screen.cpp go into
# tavrosel_<folder>_ui instead, which alone sees the ImGui headers and the shared widgets
# (tavrosel_ui), so logic cannot reach the UI. UI_ALL: the whole folder sees them (the app shell).
function(tavrosel_module folder)
    cmake_parse_arguments(M "UI_ALL" "" "DEPS;UI_DEPS" ${ARGN})
    file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    set(logic_sources "")
    set(ui_sources "")
    foreach(src IN LISTS all_sources)
        if(src MATCHES "/main\\.cpp$")
            continue() # a program's entry point; its folder's CMakeLists builds the executable
        elseif((WIN32 AND src MATCHES "_linux\\.cpp$") OR (NOT WIN32 AND src MATCHES "_windows\\.cpp$"))
            continue() # the other system's implementation of a per-system seam
        elseif(M_UI_ALL OR src MATCHES "_screen\\.cpp$")
            list(APPEND ui_sources ${src})
        else()
            list(APPEND logic_sources ${src})
        endif()
    endforeach()

    set(lib tavrosel_${folder})
    if(logic_sources)
        add_library(${lib} STATIC ${logic_sources})
        target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${lib} PUBLIC ${M_DEPS})
        tavrosel_warnings(${lib})
    else()
        add_library(${lib} INTERFACE)
        target_include_directories(${lib} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${lib} INTERFACE ${M_DEPS})
    endif()

    if(ui_sources AND M_UI_ALL)
        # The whole folder is UI code: one library under the folder's own name.
        if(logic_sources)
            message(FATAL_ERROR "UI_ALL module ${folder} cannot also have logic sources")
        endif()
        get_target_property(kind ${lib} TYPE)
        add_library(${lib}_all STATIC ${ui_sources})
        target_include_directories(${lib}_all PUBLIC ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${lib}_all PUBLIC ${M_DEPS} tavrosel_ui tavrosel_imgui ${M_UI_DEPS})
        tavrosel_warnings(${lib}_all)
        target_link_libraries(${lib} INTERFACE ${lib}_all)
    elseif(ui_sources)
        add_library(${lib}_ui STATIC ${ui_sources})
        target_link_libraries(${lib}_ui PUBLIC ${lib} tavrosel_ui tavrosel_imgui ${M_UI_DEPS})
        tavrosel_warnings(${lib}_ui)
    endif()
endfunction()

# tavrosel_embed(<target> <symbol> <file>)
# Links the bytes of <file> into <target>; C++ reads them through
#   extern "C" const unsigned char <symbol>[]; extern "C" const unsigned char <symbol>_end[];
function(tavrosel_embed target symbol file)
    set(asm ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S)
    if(WIN32)
        # PE/COFF: read-only data lives in .rdata, and there is no GNU-stack note.
        set(data_section ".section .rdata,\"dr\"\n")
        set(stack_note "")
    else()
        set(data_section ".section .rodata\n")
        set(stack_note ".section .note.GNU-stack,\"\",@progbits\n")
    endif()
    file(WRITE ${asm}.in
        "${data_section}"
        ".global ${symbol}\n"
        ".global ${symbol}_end\n"
        ".balign 16\n"
        "${symbol}:\n"
        ".incbin \"${file}\"\n"
        "${symbol}_end:\n"
        ".byte 0\n"
        "${stack_note}")
    configure_file(${asm}.in ${asm} COPYONLY)
    set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${file})
    target_sources(${target} PRIVATE ${asm})
endfunction()

# The demo server's request handling without its main: every area of routes, the sample data and
# the system's HTTPS mode (none on Windows). The tests run it in-process.
function(tavrosel_demo_server_sources out_var)
    if(WIN32)
        set(system windows)
    else()
        set(system linux)
    endif()
    set(dir ${PROJECT_SOURCE_DIR}/tools/demo_server)
    file(GLOB routes CONFIGURE_DEPENDS ${dir}/*_routes.cpp)
    set(${out_var} ${routes} ${dir}/sample_data.cpp ${dir}/untrusted_tls_${system}.cpp PARENT_SCOPE)
endfunction()
