" Vim syntax file for Scorix songs: a notation of one-character commands, upper and lower case alike.
if exists("b:current_syntax")
  finish
endif

syntax case ignore

" Where two items could start at the same character, the one defined later wins: the commands that
" read characters behind them come after the single-character ones.
syntax match scorixNote /[0-9a-f]/ nextgroup=scorixAccidental,scorixArticulation,scorixTie
syntax match scorixNote /[+-][0-9a-f]/ nextgroup=scorixAccidental,scorixArticulation,scorixTie
syntax match scorixAccidental /#&\=%\=\|&%\=\|%/ contained nextgroup=scorixArticulation,scorixTie
" ! after a note lets a mark follow its accidentals; it does nothing itself.
syntax match scorixArticulation /!\=['",]/ contained
syntax match scorixTie /!\=\~/ contained
syntax match scorixDuration /[whqistx]/ nextgroup=scorixDurationModifier
syntax match scorixDurationModifier /:\.\=\|\./ contained
syntax match scorixRest /\$/
syntax match scorixDirection /[*@]/
syntax match scorixVoice /v[0-9a-f]/
" A measure label runs to a space or line end; a comment behind it is no part of it.
syntax match scorixMeasure /m[^ \t/]*/
syntax match scorixPart /p[a-z]/
syntax match scorixRepeat /r[a-z]/
syntax match scorixKey /k\%([0-7][#&]\)\=/
syntax match scorixTransposition /[<>][0-9a-f]/
syntax match scorixScaleShift /\^[+-][0-9a-f]/
syntax match scorixTempo /=[+-]\=[0-9.]*/
syntax match scorixBeat /n[hiqs]/ nextgroup=scorixTempo
syntax match scorixBeat /|[1-8]/
" (I12=NAME) (V1+0.1) (P3=1.5) (M=P): the function with its voices and operator, then its argument.
syntax region scorixSpecialArgument matchgroup=scorixSpecial start=/([ivp][0-9a-f]*[=+-]/ start=/(m=/
      \ end=/)/ end=/$/ oneline
syntax match scorixComment "/.*$" contains=@Spell

highlight default link scorixComment Comment
highlight default link scorixNote Constant
highlight default link scorixAccidental SpecialChar
highlight default link scorixArticulation Operator
highlight default link scorixTie Operator
highlight default link scorixDuration Type
highlight default link scorixDurationModifier StorageClass
highlight default link scorixRest Special
highlight default link scorixDirection Delimiter
highlight default link scorixVoice Identifier
highlight default link scorixMeasure Label
highlight default link scorixPart Structure
highlight default link scorixRepeat Repeat
highlight default link scorixKey PreProc
highlight default link scorixTransposition PreProc
highlight default link scorixScaleShift PreProc
highlight default link scorixTempo Float
highlight default link scorixBeat Statement
highlight default link scorixSpecial Function
highlight default link scorixSpecialArgument String

let b:current_syntax = "scorix"
