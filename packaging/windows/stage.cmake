# Lays out the Cantaplex folder that the zip holds and the installer installs:
#   Cantaplex/Cantaplex.exe, LICENSE.txt, THIRD-PARTY-NOTICES.txt
#   Cantaplex/.Contents/Resources/pdftopng.exe, pdftopng-LICENSE.txt
# Called with -D: STAGE, PROGRAM, CONVERTER, LICENSE, CONVERTER_LICENSE, ICON, and NOTICES:
# "name=path" pairs separated by "|".
set (folder "${STAGE}/Cantaplex")
file (REMOVE_RECURSE "${STAGE}")
file (MAKE_DIRECTORY "${folder}/.Contents/Resources")

file (COPY_FILE "${PROGRAM}" "${folder}/Cantaplex.exe")
file (COPY_FILE "${CONVERTER}" "${folder}/.Contents/Resources/pdftopng.exe")
file (COPY_FILE "${ICON}" "${STAGE}/Cantaplex.ico")

# Windows editors want CRLF line ends in the text files.
function (copy_text source destination)
    file (READ "${source}" text)
    string (REPLACE "\r\n" "\n" text "${text}")
    string (REPLACE "\n" "\r\n" text "${text}")
    file (WRITE "${destination}" "${text}")
endfunction ()

copy_text ("${LICENSE}" "${folder}/LICENSE.txt")
copy_text ("${CONVERTER_LICENSE}" "${folder}/.Contents/Resources/pdftopng-LICENSE.txt")

set (notices "Cantaplex and its converter pdftopng are built with the following software.\nTheir copyright and licence notices follow, one section each.\n")
string (REPLACE "|" ";" NOTICES "${NOTICES}")
foreach (entry IN LISTS NOTICES)
    string (REGEX REPLACE "=.*" "" name "${entry}")
    string (REGEX REPLACE "^[^=]*=" "" path "${entry}")
    file (READ "${path}" text)
    string (APPEND notices "\n\n==== ${name} ====\n\n${text}")
endforeach ()
file (WRITE "${STAGE}/notices.txt" "${notices}")
copy_text ("${STAGE}/notices.txt" "${folder}/THIRD-PARTY-NOTICES.txt")
file (REMOVE "${STAGE}/notices.txt")
