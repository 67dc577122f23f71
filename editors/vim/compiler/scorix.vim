" Vim compiler file for Scorix songs: scorix-build writes the .ROL beside the song.
if exists("current_compiler")
  finish
endif
let current_compiler = "scorix"

if exists(":CompilerSet") != 2
  command -nargs=* CompilerSet setlocal <args>
endif

CompilerSet makeprg=scorix-build\ --color=never\ -o\ %:p:h:S\ %:S
" FILE:LINE:COLUMN (a display column, as scorix-build counts by default), FILE:LINE and FILE alone,
" the warning's [-Wno-NAME] kept in its text; the source line and the caret under an error are left
" out.
CompilerSet errorformat=%f:%l:%v:\ %trror:\ %m,
      \%f:%l:%v:\ %tarning:\ %m,
      \%f:%l:\ %tarning:\ %m,
      \%f:\ %tarning:\ %m,
      \%f:\ %trror:\ %m,
      \%-G%.%#
