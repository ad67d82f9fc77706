#!/usr/bin/env bash
# Draws the pictures of the permission and onboarding windows with ImageMagick
# into resources/images/onboarding. They are committed; run this again only to
# change them.
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/resources/images/onboarding"
mkdir -p "$out"
font=DejaVu-Sans-Bold
accent='#6246ea'

# The logo: the name on a rounded accent plate.
convert -size 180x56 xc:none -fill "$accent" -draw 'roundrectangle 0,0 179,55 14,14' \
    -font "$font" -pointsize 30 -fill white -gravity center -annotate +0+0 'Kivra' \
    "$out/main_kivra_logo.png"

# Row icons, 68 x 68 (shown at 34 x 34).
icon() { # name, drawing
    convert -size 68x68 xc:none -fill '#e9e6fb' -draw 'roundrectangle 0,0 67,67 14,14' \
        -fill "$accent" -stroke "$accent" -draw "$2" "$out/$1.png"
}
icon OnboardingScreenRecording 'roundrectangle 12,16 56,46 4,4 fill white roundrectangle 16,20 52,42 2,2 fill #6246ea rectangle 30,46 38,52 rectangle 22,52 46,55'
icon OnboardingAccessibility 'circle 34,18 34,12 stroke-width 5 line 18,28 50,28 line 34,28 34,42 line 34,42 24,56 line 34,42 44,56'
icon cameraO 'roundrectangle 10,22 44,48 5,5 polygon 44,30 58,22 58,48 44,40'
icon microphoneO 'roundrectangle 26,10 42,40 8,8 fill none stroke-width 4 arc 18,22 50,48 0,180 line 34,48 34,58'

# Status pictures, 48 x 48.
convert -size 48x48 xc:none -fill '#2fb45a' -draw 'circle 24,24 24,2' \
    -fill none -stroke white -strokewidth 5 -draw 'polyline 13,25 21,33 35,16' \
    "$out/OnboardingPermissionGranted.png"
convert -size 48x48 xc:none -fill '#e0483e' -draw 'circle 24,24 24,2' \
    -stroke white -strokewidth 5 -draw 'line 16,16 32,32 line 32,16 16,32' \
    "$out/OnboardingPermissionNotGranted.png"
convert -size 110x40 xc:none -fill "$accent" -draw 'roundrectangle 0,0 109,39 12,12' \
    -font "$font" -pointsize 18 -fill white -gravity center -annotate +0+0 'Enable' \
    "$out/enablePermission.png"

# The onboarding illustration, 740 x 500: a window with a list of permissions.
convert -size 740x500 xc:'#f4f2fe' -fill white -stroke '#d8d4f2' \
    -draw 'roundrectangle 60,40 680,460 24,24' \
    -stroke none -fill "$accent" -draw 'roundrectangle 100,80 300,110 10,10' \
    -fill '#e9e6fb' -draw 'roundrectangle 100,150 640,210 14,14 roundrectangle 100,230 640,290 14,14 roundrectangle 100,310 640,370 14,14' \
    -fill '#2fb45a' -draw 'circle 600,180 600,166 circle 600,260 600,246' \
    -fill '#e0483e' -draw 'circle 600,340 600,326' \
    "$out/Onboarding-1.png"

# The animation of the new-permission window, 896 x 504: a pointer moves to
# the switch of the screen-recording row, which turns on.
frames=()
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
for step in 0 1 2 3 4 5; do
    x=$((200 + step * 90)); y=$((380 - step * 30))
    knob=610; on='#c9c9d6'
    if [ "$step" -ge 5 ]; then knob=650; on='#2fb45a'; fi
    convert -size 896x504 xc:'#f4f2fe' -fill white -stroke '#d8d4f2' \
        -draw 'roundrectangle 48,40 848,464 24,24' -stroke none \
        -fill '#e9e6fb' -draw 'roundrectangle 96,190 800,270 16,16' \
        -fill "$accent" -draw 'roundrectangle 120,206 168,254 8,8' \
        -fill "$on" -draw 'roundrectangle 600,214 680,246 16,16' \
        -fill white -draw "circle $knob,230 $knob,216" \
        -fill black -stroke white -draw "polygon $x,$y $x,$((y + 40)) $((x + 11)),$((y + 30)) $((x + 26)),$((y + 30))" \
        "$tmp/frame$step.png"
    frames+=("$tmp/frame$step.png")
done
convert -delay 40 -loop 0 "${frames[@]}" -layers Optimize "$out/Onboarding.gif"
