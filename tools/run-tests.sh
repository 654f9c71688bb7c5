#!/usr/bin/env bash
# Builds the plug-in, the tests and the tools, and runs the whole test suite.
#
#     tools/run-tests.sh              every stage: format tidy main ardour audacity formats fuzz
#                                     asan tsan
#     tools/run-tests.sh quick        the quick gate: format, tidy, the Release build and its
#                                     tests but the ones labelled slow (a few minutes' answer)
#     tools/run-tests.sh asan tsan    the stages named, in that order
#
# KIV_TEST_STAGES="..." names the stages too, where no argument does. KIV_FUZZ_SECONDS sets how
# long the fuzz stage fuzzes (60 by default). The Release tree (build/) treats warnings in our
# code as errors.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="$(nproc)"
all_stages="format tidy main ardour audacity formats fuzz asan tsan"
if [ $# -gt 0 ]; then
    stages="$*"
else
    stages="${KIV_TEST_STAGES:-$all_stages}"
fi
# "quick" stands for format, tidy and main, whose tests then leave out those labelled slow.
main_ctest_options=()
case " $stages " in
    *" quick "*)
        stages="$(echo " $stages " | sed 's/ quick / format tidy main /')"
        main_ctest_options=(-LE slow)
        ;;
esac

# Times each stage; the summary is printed when the script ends, however it ends.
stage_times=""
print_stage_times() {
    if [ -n "$stage_times" ]; then
        printf 'run-tests: stage times:%b\n' "$stage_times"
    fi
}

# The editor tests open real X windows: without a display of the caller's, one virtual X
# server serves every stage and is stopped when the script ends, however it ends.
xvfb_pid=""
stop_display() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2> /dev/null || true
        wait "$xvfb_pid" 2> /dev/null || true
        xvfb_pid=""
    fi
}
start_display() {
    if [ -n "${DISPLAY:-}" ] || ! command -v Xvfb > /dev/null; then
        return 0
    fi
    local number_file
    number_file="$(mktemp)"
    # The server picks a free display number and writes it to the file once it accepts clients.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$number_file" 2> /dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do
        if [ -s "$number_file" ]; then
            export DISPLAY=":$(tr -d '[:space:]' < "$number_file")"
            rm -f "$number_file"
            return 0
        fi
        sleep 0.1
    done
    rm -f "$number_file"
    echo "run-tests: the virtual X server did not start" >&2
    exit 1
}

on_exit() {
    stop_display
    if [ -n "${stage:-}" ]; then
        stage_times+="\n  $stage stopped after $((SECONDS - stage_start)) s"
    fi
    print_stage_times
}
trap on_exit EXIT

run_ctest() {
    start_display
    ctest --test-dir "$@" --output-on-failure -j "$jobs"
}

configure_main() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKIV_WERROR=ON
}

for stage in $stages; do
    stage_start=$SECONDS
    echo "run-tests: stage $stage"
    case "$stage" in
        format)
            # Every tracked C++ file exactly as the project's .clang-format writes it.
            git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror
            ;;
        tidy)
            # clang-tidy over our sources (.clang-tidy); the target generates what they include.
            configure_main
            cmake --build build --target tidy
            ;;
        main)
            configure_main
            cmake --build build -j "$jobs"
            run_ctest build "${main_ctest_options[@]}"
            ;;
        ardour)
            # The plug-in built by the main stage, loaded into Ardour.
            plugin_so="$(find build -path '*/VST/KIV-Filter.so' -type f 2> /dev/null | head -n 1 || true)"
            if [ -z "$plugin_so" ]; then
                echo "run-tests: stage ardour: no KIV-Filter.so under build/ (run the main stage first)" >&2
                exit 1
            fi
            tests/ardour/run-ardour-test.sh "$plugin_so"
            ;;
        audacity)
            # The plug-in built by the main stage, applied in Audacity and compared with
            # kiv-render; the test runs its own virtual X server.
            plugin_so="$(find build -path '*/VST/KIV-Filter.so' -type f 2> /dev/null | head -n 1 || true)"
            if [ -z "$plugin_so" ] || [ ! -x build/tools/kiv-render/kiv-render ]; then
                echo "run-tests: stage audacity: no KIV-Filter.so or kiv-render under build/ (run the main stage first)" >&2
                exit 1
            fi
            tests/audacity/run-audacity-test.sh "$plugin_so" build/tools/kiv-render/kiv-render
            ;;
        formats)
            # The VST3 and LV2 builds of the main stage, installed the documented way into a
            # scratch home: the LV2 bundle read by the LV2 reference tools, then each format
            # loaded into Ardour, which must hear what it hears from the VST2 build.
            formats_home="$(mktemp -d "${TMPDIR:-/tmp}/kiv-formats.XXXXXX")"
            cmake --install build --component plugin --prefix "$formats_home" > /dev/null
            tests/formats/check-lv2-bundle.sh "$formats_home/.lv2/KIV-Filter.lv2" \
                "http://kiv-velmora.invalid/plugins/kiv-filter"
            tests/ardour/run-ardour-test.sh --summary "$formats_home/vst2.json" \
                "$formats_home/.vst/KIV-Filter.so"
            for format in vst3 lv2; do
                tests/ardour/run-ardour-test.sh --format "$format" \
                    --summary "$formats_home/$format.json" --reference "$formats_home/vst2.json" \
                    "$formats_home/.$format/KIV-Filter.$format"
            done
            rm -rf "$formats_home"
            ;;
        fuzz)
            # Four fuzzers, in a clang tree of their own, each for a bounded time after
            # replaying its seeds and earlier findings: the state reader through a whole
            # processor, the chunk reader alone (fast), the audio path under a script of host
            # actions, and kiv-render's file readers. Each keeps its working corpus in the tree,
            # so later runs (longer ones by hand too) go on from there; a crash or a hang
            # leaves its input beside it and fails here. KIV_FUZZ_SECONDS is shared among them.
            fuzzers="kiv_state_fuzzer kiv_chunk_fuzzer kiv_host_script_fuzzer kiv_render_input_fuzzer"
            cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_FUZZ=ON \
                -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
                -DKIV_BUILD_TOOLS=OFF -DKIV_BUILD_BENCHMARKS=OFF
            # shellcheck disable=SC2086
            cmake --build build-fuzz -j "$jobs" --target $fuzzers
            fuzz_work=build-fuzz/fuzz-run
            fuzz_seconds=$(( ${KIV_FUZZ_SECONDS:-60} / 4 ))
            for fuzzer in $fuzzers; do
                case "$fuzzer" in
                    kiv_state_fuzzer | kiv_chunk_fuzzer)
                        seeds="tests/fuzz/corpus tests/fuzz/regressions"
                        options="-dict=tests/fuzz/state.dict -max_len=16384" ;;
                    kiv_host_script_fuzzer)
                        seeds="tests/fuzz/host-script/corpus tests/fuzz/host-script/regressions"
                        options="-max_len=4096" ;;
                    kiv_render_input_fuzzer)
                        seeds="tests/fuzz/render-input/corpus tests/fuzz/render-input/regressions"
                        options="-max_len=4096" ;;
                esac
                mkdir -p "$fuzz_work/$fuzzer"
                # shellcheck disable=SC2086
                UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/fuzz/ubsan.supp" \
                    "build-fuzz/tests/fuzz/$fuzzer" $options -timeout=10 -rss_limit_mb=2048 \
                    -max_total_time="$fuzz_seconds" -print_final_stats=1 \
                    -artifact_prefix="$fuzz_work/$fuzzer-" "$fuzz_work/$fuzzer" $seeds
            done
            ;;
        asan)
            # The whole suite again with AddressSanitizer (leaks included) and
            # UndefinedBehaviorSanitizer, in a debug tree so that the framework's own leak
            # detector is on too; it only prints, so its report is looked for afterwards.
            # The framework's debug build prints its version on start; the tools' tests read
            # their standard error and want only their own words there.
            cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKIV_SANITIZE=ON \
                -DKIV_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS=-DJUCE_DISABLE_JUCE_VERSION_PRINTING=1
            cmake --build build-asan -j "$jobs"
            ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1" \
                UBSAN_OPTIONS="print_stacktrace=1" \
                run_ctest build-asan
            if grep -n "Leaked objects detected" build-asan/Testing/Temporary/LastTest.log; then
                echo "run-tests: stage asan: the framework's leak detector reported leaks" >&2
                exit 1
            fi
            ;;
        tsan)
            # Host threads racing on one instance, under ThreadSanitizer, in a tree of its own.
            cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_TSAN=ON \
                -DKIV_BUILD_TOOLS=OFF -DKIV_BUILD_BENCHMARKS=OFF
            cmake --build build-tsan -j "$jobs" --target kiv_stress_tests
            ctest --test-dir build-tsan -R '^ThreadStressTest\.' --no-tests=error --output-on-failure
            ;;
        *)
            echo "run-tests: unknown stage '$stage'" >&2
            exit 2
            ;;
    esac
    stage_times+="\n  $stage $((SECONDS - stage_start)) s"
done
stage=""
