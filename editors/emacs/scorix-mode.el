;;; scorix-mode.el --- Major mode for Scorix songs  -*- lexical-binding: t; -*-

;; Keywords: languages, multimedia

;;; Commentary:

;; Songs in Scorix's notation of one-character commands: a face for every kind of command, comments
;; from "/" to the end of the line, and M-x compile running scorix-build on the song, its diagnostics
;; (FILE:LINE:COLUMN: error: ...) recognised by compilation mode.
;;
;; Songs end in .scx; a .txt file whose first line is "/ scorix ..." is a song too.
;; With eglot, scorix-lsp gives live diagnostics and hover (see editors/README.md).

;;; Code:

(require 'compile)

(defgroup scorix nil "Scorix songs." :group 'languages)

(defmacro scorix--face (name parent doc)
  `(defface ,name '((t :inherit ,parent)) ,doc :group 'scorix))

(scorix--face scorix-comment font-lock-comment-face "Comments.")
(scorix--face scorix-note font-lock-constant-face "Notes: digits, +d and -d.")
(scorix--face scorix-accidental font-lock-negation-char-face "Accidentals # & % behind a note.")
(scorix--face scorix-duration font-lock-type-face "Duration letters W H Q I S T X.")
(scorix--face scorix-duration-modifier font-lock-builtin-face "Dotted and triplet marks . and :.")
(scorix--face scorix-articulation font-lock-warning-face "Articulation marks ' \" , behind a note.")
(scorix--face scorix-tie font-lock-warning-face "The tie ~ behind a note.")
(scorix--face scorix-rest font-lock-string-face "Rests $.")
(scorix--face scorix-direction font-lock-builtin-face "Digit directions * and @.")
(scorix--face scorix-voice font-lock-variable-name-face "Voice selections V1 to VB.")
(scorix--face scorix-measure font-lock-function-name-face "Measures and their labels.")
(scorix--face scorix-part font-lock-keyword-face "Part starts PA to PZ.")
(scorix--face scorix-repeat font-lock-keyword-face "Repeats RA to RZ.")
(scorix--face scorix-key font-lock-preprocessor-face "Key signatures.")
(scorix--face scorix-transposition font-lock-preprocessor-face "Transpositions < and >.")
(scorix--face scorix-scale-shift font-lock-preprocessor-face "Scale shifts ^+d and ^-d.")
(scorix--face scorix-tempo font-lock-constant-face "Tempo values and changes.")
(scorix--face scorix-beat font-lock-keyword-face "The beat N and the beats per measure |.")
(scorix--face scorix-special font-lock-function-name-face "Special functions: (I (V (P (M and ).")
(scorix--face scorix-special-argument font-lock-string-face "The argument of a special function.")

(defconst scorix-font-lock-keywords
  ;; Earlier rules win: the commands that read characters behind them come before the notes and
  ;; durations their characters could be mistaken for.
  '(("\\((\\(?:[ivp][0-9a-f]*[-=+]\\|m=\\)\\)\\([^)\n]*\\)\\()?\\)"
     (1 'scorix-special) (2 'scorix-special-argument) (3 'scorix-special))
    ("m[^ \t\n/]*" . 'scorix-measure)
    ("n[hiqs]" (0 'scorix-beat) ("\\=\\(=[0-9.]*\\)" nil nil (1 'scorix-tempo)))
    ("|[1-8]" . 'scorix-beat)
    ("k\\(?:[0-7][#&]\\)?" . 'scorix-key)
    ("v[0-9a-f]" . 'scorix-voice)
    ("p[a-z]" . 'scorix-part)
    ("r[a-z]" . 'scorix-repeat)
    ("[<>][0-9a-f]" . 'scorix-transposition)
    ("\\^[-+][0-9a-f]" . 'scorix-scale-shift)
    ("=[-+]?[0-9.]*" . 'scorix-tempo)
    ("\\([-+]?[0-9a-f]\\)\\(#?&?%?\\)\\(!?\\)\\(?:\\(['\",]\\)\\|\\(~\\)\\)?"
     (1 'scorix-note) (2 'scorix-accidental) (4 'scorix-articulation nil t) (5 'scorix-tie nil t))
    ("\\([whqistx]\\)\\(:\\.?\\|\\.\\)?" (1 'scorix-duration) (2 'scorix-duration-modifier nil t))
    ("\\$" . 'scorix-rest)
    ("[*@]" . 'scorix-direction))
  "Faces of the notation's commands.")

(defvar scorix-mode-syntax-table
  (let ((table (make-syntax-table)))
    (modify-syntax-entry ?/ "<" table)
    (modify-syntax-entry ?\n ">" table)
    ;; Every other character is a command of its own: none of them groups or quotes.
    (dolist (c '(?\" ?' ?\( ?\) ?$ ?% ?& ?# ?~ ?, ?. ?: ?! ?* ?@ ?< ?> ?^ ?| ?= ?+ ?-))
      (modify-syntax-entry c "." table))
    table)
  "Syntax table of Scorix songs: comments from / to the end of the line.")

(defcustom scorix-build-program "scorix-build"
  "The batch compiler `compile' runs on the song."
  :type 'string :group 'scorix)

(defun scorix-compile-command ()
  "The command that builds the current song into its own directory."
  (when buffer-file-name
    ;; compile runs it on a terminal of its own, where it would colour its diagnostics.
    (format "%s --color=never -o %s %s" scorix-build-program
            (shell-quote-argument (file-name-directory buffer-file-name))
            (shell-quote-argument buffer-file-name))))

;; FILE:LINE:COLUMN: error: ..., FILE:LINE: warning: ..., FILE: warning: ... (columns from 1).
(add-to-list 'compilation-error-regexp-alist 'scorix)
(add-to-list 'compilation-error-regexp-alist-alist
             '(scorix "^\\([^ :\n][^:\n]*\\):\\(?:\\([0-9]+\\):\\(?:\\([0-9]+\\):\\)?\\)? \\(?:error\\|\\(warning\\)\\): "
                      1 2 3 (4)))

;;;###autoload
(define-derived-mode scorix-mode prog-mode "Scorix"
  "Major mode for songs in Scorix's notation."
  :syntax-table scorix-mode-syntax-table
  (setq-local comment-start "/ ")
  (setq-local comment-end "")
  (setq-local comment-start-skip "/+\\s-*")
  (setq-local font-lock-defaults
              '(scorix-font-lock-keywords nil t nil nil
                (font-lock-syntactic-face-function . (lambda (_state) 'scorix-comment))))
  (setq-local compile-command (or (scorix-compile-command) compile-command)))

;; M-x eglot in a song starts scorix-lsp.
(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs '(scorix-mode "scorix-lsp")))

;;;###autoload
(add-to-list 'auto-mode-alist '("\\.scx\\'" . scorix-mode))
;;;###autoload
(defun scorix-song-text-p ()
  "True in a .txt file whose first line is a comment naming the notation: \"/ scorix ...\"."
  (and buffer-file-name
       (string-match-p "\\.txt\\'" buffer-file-name)
       (let ((case-fold-search t))
         (looking-at "/[ \t]*scorix\\_>"))))
;;;###autoload
(add-to-list 'magic-mode-alist '(scorix-song-text-p . scorix-mode))

(provide 'scorix-mode)
;;; scorix-mode.el ends here
