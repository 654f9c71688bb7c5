# Read by CMake while it sets up each language (CMAKE_USER_MAKE_RULES_OVERRIDE): the defaults a
# new build tree's cache starts with. Optimised builds default to -O2, not CMake's -O3: the sound
# and the measurements were made with -O2. Only the starting value changes; flags the user passes
# on the command line or edits in the cache are theirs and stay.
set(CMAKE_C_FLAGS_RELEASE_INIT "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RELWITHDEBINFO_INIT "-O2 -g -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO_INIT "-O2 -g -DNDEBUG")
