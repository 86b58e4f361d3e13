#!/usr/bin/env bash
# The real engine without its soxr plug-in, as some builds of it come: it
# refuses the soxr options, and the program still converts each kind of source.
# The engine looks for its plug-ins beside libvlccore, so a private copy of
# libvlccore with a plug-in folder lacking soxr is that engine.
#   without_soxr.sh ENGINE_TESTS
set -euo pipefail
tests=$(realpath "$1")
core=$(ldconfig -p | awk '/libvlccore\.so\.[0-9]+ .*x86-64/ && !found { print $NF; found = 1 }')
[ -n "$core" ] || { echo "libvlccore is not installed" >&2; exit 1; }
plugins="$(dirname "$(realpath "$core")")/vlc/plugins"
[ -f "$plugins/audio_filter/libsoxr_plugin.so" ] || { echo "The installed engine has no soxr plug-in to leave out" >&2; exit 1; }
engine=$(mktemp -d /tmp/sonelle-nosoxr-XXXXXX)
trap 'rm -rf "$engine"' EXIT
cp "$(realpath "$core")" "$engine/$(basename "$core")"
for dir in "$plugins"/*/; do
  mkdir -p "$engine/vlc/plugins/$(basename "$dir")"
  for plugin in "$dir"*.so; do
    [ "$(basename "$plugin")" = libsoxr_plugin.so ] || ln -s "$plugin" "$engine/vlc/plugins/$(basename "$dir")/"
  done
done
export LD_LIBRARY_PATH="$engine"
# Its plug-in cache, as an installed engine has one (each start would load every plug-in without it).
"$(dirname "$plugins")/vlc-cache-gen" "$engine/vlc/plugins"

# That engine refuses an instance with a soxr option, and takes one without.
python3 - <<'EOF'
import ctypes
vlc = ctypes.CDLL("libvlc.so.5")
vlc.libvlc_new.restype = ctypes.c_void_p
def starts(*arguments):
    argv = (ctypes.c_char_p * len(arguments))(*[a.encode() for a in arguments])
    engine = vlc.libvlc_new(len(arguments), argv)
    if engine:
        vlc.libvlc_release(ctypes.c_void_p(engine))
    return bool(engine)
base = ["-I", "dummy", "--ignore-config"]
assert starts(*base), "the engine without soxr does not start at all"
assert not starts(*base, "--soxr-resampler-quality=3"), "the engine without soxr takes the soxr option"
print("ok: the engine without soxr refuses the soxr option")
EOF

"$tests" --gtest_filter=Engine.ConvertsEachSourceToStereo16Bit44100
