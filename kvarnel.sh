#!/usr/bin/env bash
# KVARNEL: set up, build, run, test and install on Debian 12.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${KVARNEL_BUILD_DIR:-$here/build}"
fuzz_dir="${KVARNEL_FUZZ_DIR:-$here/build-fuzz}"
race_dir="${KVARNEL_RACE_DIR:-$here/build-tsan}"
sanitize_dir="${KVARNEL_SANITIZE_DIR:-$here/build-asan}"
fuzz_seconds="${KVARNEL_FUZZ_SECONDS:-20}"
build_type="${KVARNEL_BUILD_TYPE:-Release}"
artefacts="$build_dir/KVARNEL_artefacts/$build_type"

packages=(
    # toolchain
    cmake ninja-build g++ pkg-config
    # the framework and what it links on Linux
    juce-modules-source libasound2-dev libjack-jackd2-dev libx11-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxext-dev libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev
    # the wavetable bank's transforms
    libfftw3-dev
    # fonts, so that text renders
    fonts-dejavu-core
    # tests, headless windows, benchmarks and fuzzing
    googletest libgtest-dev libbenchmark-dev xvfb xauth clang
    # an unrelated LV2 synth, loaded beside ours in one process by the hosting test
    mda-lv2
    # a JACK server (its dummy backend) and its tools, for the standalone's JACK test
    jackd2
    # the Debian package: its dependencies, its checks, an LV2 host's listing
    dpkg-dev lintian lilv-utils
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

setup() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "kvarnel: installing ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

build() {
    cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
    cmake --build "$build_dir" --parallel "$(nproc)"
}

run() {
    setup
    build
    exec "$artefacts/Standalone/KVARNEL" "$@"
}

# The readers of outside input (saved states, user sound files, MIDI files, WAV wavetables,
# Scala tunings)
# under libFuzzer with AddressSanitizer, each for a bounded time; a crash fails the run.
fuzz() {
    cmake -S "$here" -B "$fuzz_dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=Release -DKVARNEL_FUZZ=ON >/dev/null
    cmake --build "$fuzz_dir" --parallel "$(nproc)"
    for target in StateFuzzer UserSoundFuzzer MidiFileFuzzer WavetableFuzzer TuningFuzzer; do
        local work="$fuzz_dir/run-$target"
        mkdir -p "$work/corpus"
        # Seeds: small valid inputs, so that the fuzzer starts past the magic numbers, and the
        # compatibility corpus's files of each kind.
        local more
        case "$target" in
            StateFuzzer) more="$here/tests/corpus/states" ;;
            UserSoundFuzzer) more="$here/tests/corpus/sounds" ;;
            MidiFileFuzzer) more="$here/tests/corpus/phrases" ;;
            WavetableFuzzer) more="$here/tests/fuzz/seeds/WavetableFuzzer" ;;
            TuningFuzzer) more="$here/tests/fuzz/seeds/TuningFuzzer" ;;
        esac
        (cd "$work" && ASAN_OPTIONS=detect_leaks=0 "$fuzz_dir/tests/fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=60 -rss_limit_mb=4096 \
            -print_final_stats=0 corpus "$here/tests/fuzz/seeds/$target" "$more" 2>&1 | tail -n 3)
    done
}

# The editor opened and closed while audio renders and a host changes programs, and many
# instances coming and going while others play, under ThreadSanitizer; a reported race fails
# the run.
races() {
    cmake -S "$here" -B "$race_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVARNEL_TSAN=ON >/dev/null
    cmake --build "$race_dir" --parallel "$(nproc)"
    TSAN_OPTIONS="halt_on_error=1 exitcode=66" xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$race_dir/tests/race/kvarnel_race_tests" --gtest_brief=1
}

# The whole ctest suite (the engine, the editor, the command line and the built plug-ins loaded
# by a host) under AddressSanitizer and UndefinedBehaviorSanitizer; a report fails the run. A test
# that fails is run once more and its first output kept in the log: the hosting test loads
# Debian's own LV2 synth beside ours, and once aborted there in a way no rerun has shown since.
sanitized() {
    cmake -S "$here" -B "$sanitize_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVARNEL_SANITIZE=ON >/dev/null
    cmake --build "$sanitize_dir" --parallel "$(nproc)"
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
    LSAN_OPTIONS="suppressions=$here/tests/sanitize/lsan-system.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir "$sanitize_dir" --output-on-failure --timeout 900 --repeat until-pass:2
}

# The field's plug-in validator on both formats, at its strictest, with several seeds; a
# failed test fails the run.
validate() {
    local pluginval="${KVARNEL_PLUGINVAL:-$here/../shared/tools/pluginval}"
    if [ ! -x "$pluginval" ]; then
        echo "kvarnel: pluginval skipped (no validator at $pluginval)"
        return 0
    fi
    local logs="$build_dir/pluginval"
    local home
    home=$(mktemp -d)
    # The framework's LV2 host looks only in ~/.lv2: a private home holding only our bundle.
    mkdir -p "$home/.lv2" "$logs"
    ln -s "$artefacts/LV2/KVARNEL.lv2" "$home/.lv2/"
    local seed format target status=0
    for seed in 0x6f70c1b 0x2a 0x1d1e5eed; do
        for format in VST3 LV2; do
            if [ "$format" = VST3 ]; then target="$artefacts/VST3/KVARNEL.vst3"; else target="https://ragnvolt.se/plugins/kvarnel"; fi
            if HOME="$home" xvfb-run -a -s "-screen 0 1280x1024x24" "$pluginval" --strictness-level 10 \
                --random-seed "$seed" --output-dir "$logs/$format-$seed" --validate "$target" >"$logs/$format-$seed.log" 2>&1; then
                echo "kvarnel: pluginval $format seed $seed passed"
            else
                echo "kvarnel: pluginval $format seed $seed FAILED (log: $logs/$format-$seed.log)"
                grep -E "FAILED|!!!" "$logs/$format-$seed.log" | head -n 20 || true
                status=1
            fi
        done
    done
    rm -rf "$home"
    return $status
}

# The Debian package, unpacked into a scratch root and never installed: lintian finds no
# error in it, an LV2 host finds the bundle there, the validator passes the VST3 from there and
# kvarnel-cli runs from there.
check_package() {
    local deb root status=0
    deb=$("$here/packaging/make-deb.sh" "$build_dir" "$build_dir/package" | tail -n 1)
    local findings
    if findings=$(lintian --fail-on error "$deb" 2>&1); then
        echo "kvarnel: lintian finds no error in $deb"
    else
        echo "$findings"
        status=1
    fi
    root=$(mktemp -d)
    dpkg-deb -x "$deb" "$root"
    if LV2_PATH="$root/usr/lib/lv2" lv2ls | grep -qx "https://ragnvolt.se/plugins/kvarnel"; then
        echo "kvarnel: the package's LV2 bundle is found"
    else
        echo "kvarnel: the package's LV2 bundle is NOT found"
        status=1
    fi
    "$root/usr/bin/kvarnel-cli" --version || status=1
    local pluginval="${KVARNEL_PLUGINVAL:-$here/../shared/tools/pluginval}"
    if [ -x "$pluginval" ]; then
        local home
        home=$(mktemp -d)
        if HOME="$home" xvfb-run -a -s "-screen 0 1280x1024x24" "$pluginval" --strictness-level 10 \
            --validate "$root/usr/lib/vst3/KVARNEL.vst3" >"$build_dir/package/pluginval.log" 2>&1; then
            echo "kvarnel: pluginval passes the package's VST3"
        else
            echo "kvarnel: pluginval FAILED the package's VST3 (log: $build_dir/package/pluginval.log)"
            status=1
        fi
        rm -rf "$home"
    fi
    rm -rf "$root"
    return $status
}

run_tests() {
    setup
    build
    check_package
    fuzz
    validate
    races
    sanitized
    # GUI tests need a display; a virtual one serves on headless machines.
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir "$build_dir" --output-on-failure --timeout 600 "$@"
}

install_plugins() {
    setup
    build
    mkdir -p "$HOME/.vst3" "$HOME/.lv2"
    rm -rf "$HOME/.vst3/KVARNEL.vst3" "$HOME/.lv2/KVARNEL.lv2"
    cp -r "$artefacts/VST3/KVARNEL.vst3" "$HOME/.vst3/"
    cp -r "$artefacts/LV2/KVARNEL.lv2" "$HOME/.lv2/"
    echo "kvarnel: installed $HOME/.vst3/KVARNEL.vst3 and $HOME/.lv2/KVARNEL.lv2"
}

usage() {
    cat <<USAGE
usage: ./kvarnel.sh <command>
  setup     install the Debian packages the build, the app and the tests need
  build     configure and build everything into $build_dir
  run       set up, build and start the standalone synth
  test      set up, build and run every test headless (fuzzing included)
  sanitize  set up and run the whole ctest suite under AddressSanitizer and UBSan in $sanitize_dir
  install   set up, build and copy the VST3 and LV2 plug-ins to ~/.vst3 and ~/.lv2
  package   set up, build and make the Debian package in $build_dir/package (never installs it)
USAGE
}

command="${1:-}"
[ $# -gt 0 ] && shift
case "$command" in
    setup) setup ;;
    build) build ;;
    run) run "$@" ;;
    test) run_tests "$@" ;;
    sanitize) setup; sanitized ;;
    install) install_plugins ;;
    package) setup; build; "$here/packaging/make-deb.sh" "$build_dir" "$build_dir/package" ;;
    *) usage; [ -z "$command" ] || exit 2 ;;
esac
