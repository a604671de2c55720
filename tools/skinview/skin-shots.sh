#!/usr/bin/env bash
# Takes pictures of the demo window in a few skins, for the README:
#   tools/skinview/skin-shots.sh [BUILD_DIR]        writes docs/skins/*.png
# Needs xvfb-run and imagemagick's import (both in scripts/deps.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" --target varnel-skinview
view="$PWD/$build/bin/varnel-skinview"
mkdir -p docs/skins

shot() {  # shot SKIN NAME [--no-aero]
    xvfb-run -a -s "-screen 0 625x413x24" bash -c \
        "\"$view\" $1 ${3:-} & pid=\$!; sleep 3; import -window root \"docs/skins/$2.png\"; kill \$pid"
}

shot 30 skin30-celadon
shot 30 skin30-celadon-plain --no-aero
shot 3 skin03-ocean-blue
shot 4 skin04-sakura
shot 11 skin11-graphite
shot 12 skin12-rice-paper
shot 25 skin25-jade
shot 33 skin33-starry-night
