#!/usr/bin/env bash
# Draws the cloud state icons of the case list (ImageMagick):
#   cloud2.png  the laboratory fetched the order (white cloud, blue arrow down)
#   cloud3.png  a laboratory user took the order (white cloud, green tick)
# Usage: tools/icons/cloud_state_icons.sh src/resources/cloudstate
# The PNG files are committed; run again only to change the artwork.
set -euo pipefail
out=${1:?output folder}
mkdir -p "$out"
cloud=(-fill white -stroke 'rgb(93,93,93)' -strokewidth 3
       -draw 'circle 22,38 22,24' -draw 'circle 40,30 40,12' -draw 'circle 50,40 50,28'
       -draw 'roundrectangle 10,34 58,52 9,9'
       -stroke none -draw 'circle 22,38 22,25.5' -draw 'circle 40,30 40,13.5'
       -draw 'circle 50,40 50,29.5' -draw 'roundrectangle 11.5,35.5 56.5,50.5 8,8')
convert -size 64x64 xc:none "${cloud[@]}" \
  -fill 'rgb(4,174,209)' -stroke none -draw 'rectangle 29,22 37,36' -draw 'polygon 24,35 42,35 33,46' \
  -strip "$out/cloud2.png"
convert -size 64x64 xc:none "${cloud[@]}" \
  -fill none -stroke 'rgb(40,170,60)' -strokewidth 6 -draw 'polyline 22,36 30,44 44,26' \
  -strip "$out/cloud3.png"
