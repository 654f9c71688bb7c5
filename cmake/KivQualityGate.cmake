# `tidy`: clang-tidy (the checks in .clang-tidy) over our own sources, using this tree's
# compile_commands.json, in parallel. Every finding fails the target. The framework's sources
# are not ours and are left out; its headers are system headers and are not reported.
#     cmake --build build --target tidy
# KIV_TIDY_JOBS sets how many files are checked at once (all cores by default).
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

find_program(KIV_CLANG_TIDY NAMES clang-tidy-14 clang-tidy)
find_program(KIV_RUN_CLANG_TIDY NAMES run-clang-tidy-14 run-clang-tidy)
cmake_host_system_information(RESULT kiv_num_cores QUERY NUMBER_OF_LOGICAL_CORES)
set(KIV_TIDY_JOBS ${kiv_num_cores} CACHE STRING "How many files the tidy target checks at once")

if(KIV_CLANG_TIDY AND KIV_RUN_CLANG_TIDY)
    # The folders with our code; generated sources live in the build tree and are not matched.
    set(kiv_tidy_paths "^${PROJECT_SOURCE_DIR}/(engine|processor|editor|plugin|host|tools|tests)/")
    # clang-tidy reads a copy of the compile commands without the GCC-only options, which its
    # clang front end would refuse.
    set(kiv_tidy_database_dir ${PROJECT_BINARY_DIR}/tidy)
    add_custom_target(tidy
        COMMAND ${CMAKE_COMMAND}
                -DSOURCE=${PROJECT_BINARY_DIR}/compile_commands.json
                -DTARGET=${kiv_tidy_database_dir}/compile_commands.json
                "-DREMOVE=${KIV_GCC_SCHEDULING_OPTIONS}"
                -P ${PROJECT_SOURCE_DIR}/cmake/KivTidyDatabase.cmake
        COMMAND ${KIV_RUN_CLANG_TIDY} -quiet -j ${KIV_TIDY_JOBS}
                -clang-tidy-binary ${KIV_CLANG_TIDY}
                -p ${kiv_tidy_database_dir}
                -header-filter=${kiv_tidy_paths}
                ${kiv_tidy_paths}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "clang-tidy over our sources"
        USES_TERMINAL
        VERBATIM)
else()
    add_custom_target(tidy
        COMMAND ${CMAKE_COMMAND} -E echo "tidy: clang-tidy and run-clang-tidy are needed (Debian: clang-tidy)"
        COMMAND ${CMAKE_COMMAND} -E false
        VERBATIM)
endif()
