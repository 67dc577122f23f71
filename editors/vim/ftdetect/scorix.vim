" Scorix songs: files ending in .scx, and .txt files whose first line is a comment naming the notation
" ("/ scorix ...").
autocmd BufNewFile,BufRead *.scx setfiletype scorix
" The runtime has already called a .txt file "text" by now, so the content test sets the type outright.
autocmd BufNewFile,BufRead *.txt if getline(1) =~? '^/\s*scorix\>' | set filetype=scorix | endif
