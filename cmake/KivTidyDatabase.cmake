# Run as a script (cmake -P): copies the compile commands SOURCE to TARGET without the options
# listed in REMOVE (a CMake list), each taken out where it stands as a whole word.
file(READ "${SOURCE}" commands)
foreach(option IN LISTS REMOVE)
    string(REPLACE " ${option} " " " commands "${commands}")
    string(REPLACE " ${option}\"" "\"" commands "${commands}")
endforeach()
file(WRITE "${TARGET}" "${commands}")
