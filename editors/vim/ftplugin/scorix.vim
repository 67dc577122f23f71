" Scorix songs: comments start with a slash and run to the end of the line; :make builds the song.
if exists("b:did_ftplugin")
  finish
endif
let b:did_ftplugin = 1

setlocal commentstring=/\ %s
setlocal comments=:/
setlocal formatoptions-=t formatoptions+=croql
compiler scorix

let b:undo_ftplugin = "setlocal commentstring< comments< formatoptions< makeprg< errorformat<"
