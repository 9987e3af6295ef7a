#!/bin/sh
# Draws the screenshot tool's two demo portraits with ImageMagick: a plain
# face on a coloured ground, no photograph of anyone.
set -e
cd "$(dirname "$0")/portraits"
draw() { # file ground skin hair
  convert -size 128x128 "xc:$2" \
    -fill "$4" -draw "ellipse 64,58 38,42 180,360" \
    -fill "$3" -draw "ellipse 64,66 30,36 0,360" \
    -fill "#333333" -draw "circle 52,62 55,62" -draw "circle 76,62 79,62" \
    -fill none -stroke "#8a4b3c" -strokewidth 3 -draw "arc 50,74 78,92 20,160" \
    -stroke none -fill "$4" -draw "rectangle 24,110 104,128" \
    -strip "$1"
}
draw ana.png "#9ec5e8" "#f2cfae" "#6b3f1f"
draw bruno.png "#b9dcb0" "#c68e64" "#222222"
