#!/usr/bin/env bash
# Draws the icons of the cloud notices and of a case sent to the cloud (ImageMagick):
#   cloud1.png         the order is on the cloud, no laboratory has fetched it yet (white cloud)
#   notif_webinar.png  a webinar notice (screen with a play mark)
#   notif_update.png   a software update notice (arrow down into a tray)
#   notif_info.png     an information notice ("i" in a disc)
# Usage: tools/icons/news_icons.sh src/resources/news
# The PNG files are committed; run again only to change the artwork.
set -euo pipefail
out=${1:?output folder}
mkdir -p "$out"
accent='rgb(4,174,209)'
cloud=(-fill white -stroke 'rgb(93,93,93)' -strokewidth 3
       -draw 'circle 22,38 22,24' -draw 'circle 40,30 40,12' -draw 'circle 50,40 50,28'
       -draw 'roundrectangle 10,34 58,52 9,9'
       -stroke none -draw 'circle 22,38 22,25.5' -draw 'circle 40,30 40,13.5'
       -draw 'circle 50,40 50,29.5' -draw 'roundrectangle 11.5,35.5 56.5,50.5 8,8')
convert -size 64x64 xc:none "${cloud[@]}" -strip "$out/cloud1.png"
convert -size 64x64 xc:none -fill none -stroke white -strokewidth 5 \
  -draw 'roundrectangle 6,10 58,46 6,6' -draw 'line 22,56 42,56' -draw 'line 32,46 32,56' \
  -fill "$accent" -stroke none -draw 'polygon 26,18 26,38 42,28' -strip "$out/notif_webinar.png"
convert -size 64x64 xc:none -fill none -stroke white -strokewidth 5 \
  -draw 'polyline 8,40 8,58 56,58 56,40' \
  -fill "$accent" -stroke none -draw 'rectangle 28,4 36,30' -draw 'polygon 18,28 46,28 32,46' \
  -strip "$out/notif_update.png"
convert -size 64x64 xc:none -fill none -stroke white -strokewidth 5 -draw 'circle 32,32 32,6' \
  -fill white -stroke none -draw 'circle 32,18 32,14' -draw 'rectangle 28,26 36,48' \
  -strip "$out/notif_info.png"
