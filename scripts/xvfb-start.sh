#!/usr/bin/env bash
# Starts the program under Xvfb with openbox at the given screen size. Usage: xvfb-start.sh 1366x768
set -u
size=${1:-1366x768}
export DISPLAY=:99
pkill -f "Xvfb :99" 2>/dev/null; pkill openbox 2>/dev/null; pkill -f build/app/velmora 2>/dev/null
sleep 0.5
Xvfb :99 -screen 0 ${size}x24 >/dev/null 2>&1 &
sleep 1
openbox >/dev/null 2>&1 &
sleep 1
cd "$(dirname "$0")/.."
LANG=ru_RU.UTF-8 ./build/app/velmora >/tmp/velmora.log 2>&1 &
sleep 2
xdotool search --name Velmora | head -1
