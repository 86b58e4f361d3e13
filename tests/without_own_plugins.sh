#!/usr/bin/env bash
# Where the program's own engine plug-ins are missing (a build without the
# engine's source), it converts with the stock ones as before: the engine
# tests, copied to a folder that has no plug-ins beside them.
#   without_own_plugins.sh ENGINE_TESTS
set -euo pipefail
alone=$(mktemp -d /tmp/sonelle-noplugins-XXXXXX)
trap 'rm -rf "$alone"' EXIT
cp "$1" "$alone/engine_tests"
[ ! -e "$alone/sonelle-plugins" ]
"$alone/engine_tests" --gtest_filter=Engine.ConvertsEachSourceToStereo16Bit44100
