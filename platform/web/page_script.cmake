# Writes a script of the page's to the build folder without its comment lines and indentation,
# which the browser does not need: cmake -Dinput=SOURCE -Doutput=COPY -P page_script.cmake.
# The copy is written beside its place and renamed into it.
file(READ "${input}" text)
string(REGEX REPLACE "(^|\n)[ \t]*//[^\n]*" "\\1" text "${text}")
string(REGEX REPLACE "\n[ \t]+" "\n" text "${text}")
string(REGEX REPLACE "\n\n+" "\n" text "${text}")
string(REGEX REPLACE "^\n+" "" text "${text}")
file(WRITE "${output}.part" "${text}")
file(RENAME "${output}.part" "${output}")
