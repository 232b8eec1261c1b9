#!/usr/bin/env bash
# Draws the icons of the settings dialog and of the first-start dialogs (ImageMagick): a disc
# in the accent colour with a white sign, or a plain sign for the small buttons.
# Usage: tools/icons/settings_icons.sh src/resources/settings
# The PNG files are committed; run again only to change the artwork.
set -euo pipefail
out=${1:?output folder}
mkdir -p "$out"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
accent='rgb(112,179,211)'

# disc <file> <sign> [point size] [colour]
disc() {
  convert -size 64x64 xc:none -fill "${4:-$accent}" -draw 'circle 32,32 32,2' \
    -font "$font" -pointsize "${3:-34}" -fill white -gravity center -annotate +0+1 "$2" \
    -strip "$out/$1"
}
disc parametres.png '⚙' 40
disc user2.png 'U'
disc user_params.png 'U'
disc societe.png 'S'
disc superuser.png 'ID' 26
disc icon-hw-alone.png '◉' 38
disc icon-hw-memory.png 'M'
disc teintier.png 'A2' 26
disc sauver.png '↓' 40
disc fiche_sav_params.png 'F'
disc contact_sav_params.png 'C'
disc mail_params.png '@' 38
disc adresse.png '⌂' 40
disc db_delete.png '✕' 34 'rgb(190,40,40)'
disc annuler.png '✕' 34 'rgb(150,150,150)'
disc creer.png '+' 44
disc restaurer.png '↺' 40
disc info.png 'i' 40 'rgb(40,120,200)'
# Flat signs for the show/hide button of the mail server.
convert -size 32x32 xc:none -fill white -draw 'rectangle 6,14 26,18' -draw 'rectangle 14,6 18,26' -strip "$out/plus.png"
convert -size 32x32 xc:none -fill white -draw 'rectangle 6,14 26,18' -strip "$out/minus.png"
# Flat eye of the buttons that show a password while they are held down.
convert -size 32x32 xc:none -stroke white -strokewidth 2.5 -fill none \
  -draw "path 'M 3,16 Q 16,3 29,16 Q 16,29 3,16 Z'" -stroke none -fill white -draw 'circle 16,16 16,11' \
  -strip "$out/oeil.png"
