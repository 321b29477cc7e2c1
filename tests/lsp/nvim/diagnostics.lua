-- Neovim shows the findings of `mivota lsp` at the characters they name: a translation read
-- through the set-up as code page 437 with CR LF, its base opened with `++enc=cp437 ++ff=dos`,
-- both changed in the editor (Neovim sends the changes by ranges in UTF-16 over lines that hold
-- characters of two and three UTF-8 bytes), and saved back to the bytes of code page 437.
local judge = dofile(vim.env.MIVOTA_SOURCE_DIR .. '/tests/lsp/nvim/judge.lua')

judge.main(function(j)
  j.workspace('diagnostics')
  j.set_up()

  -- The translation on its own, read by the set-up: its findings against the base on disk.
  local german = j.open('GERMAN.TXT', '', 'cp437', 'dos')
  local translation = {
    '1:1 warning missing-string [] string 3 of the base language is missing ($DIR/ENGLISH.TXT line 7)',
    '5:1 warning placeholders [2] placeholders of string 2 differ from the base language: %N here, %s in $DIR/ENGLISH.TXT line 6',
    "6:36 error unknown-placeholder [%] unknown placeholder '%x': the placeholders are %E, %L, %N, %R, %S, %Y",
  }
  j.expect_lines('the diagnostics of the translation', j.diagnostics(german, 0), translation)

  -- The base, opened with its encoding and line ends named: its own warning, at the
  -- first character cut, after three characters of three UTF-8 bytes each.
  local count = j.publications(german)
  local english = j.open('ENGLISH.TXT', '++enc=cp437 ++ff=dos', 'cp437', 'dos')
  local base = {
    "4:19 warning value-cut [k] ENTER: value 'Enter ░▒▓ key' is cut to its first 10 bytes ('Enter ░▒▓ ')",
  }
  j.expect_lines('the diagnostics of the base', j.diagnostics(english, 0), base)
  j.expect_lines('the diagnostics of the translation once its base is open',
    j.diagnostics(german, count), translation)

  -- The base's string 2 given the translation's placeholder, unsaved: the translation is checked
  -- against the editor's text of its base.
  count = j.publications(german)
  local base_count = j.publications(english)
  vim.api.nvim_win_set_cursor(0, { 6, 0 })
  vim.cmd('silent normal! f%lrN')
  j.expect_lines('the diagnostics of the base once changed', j.diagnostics(english, base_count), base)
  j.expect_lines('the diagnostics of the translation once its base changed',
    j.diagnostics(german, count), { translation[1], translation[3] })

  -- In the translation, a character that code page 437 cannot hold typed after the
  -- box-drawing one; then taken back, and the unknown placeholder after it deleted.
  vim.cmd('buffer GERMAN.TXT')
  count = j.publications(german)
  vim.api.nvim_win_set_cursor(0, { 6, 0 })
  vim.cmd('silent normal! f░a€')
  j.expect_lines('the diagnostics of the translation with a character of no code page 437 byte',
    j.diagnostics(german, count), { "6:18 error encoding [€] '€' (U+20AC) has no code page 437 byte" })
  count = j.publications(german)
  vim.cmd('silent normal! u$F%h3x')
  j.expect_lines('the diagnostics of the translation without its unknown placeholder',
    j.diagnostics(german, count), { translation[1] })

  -- A new translation, typed in: the set-up makes its file code page 437 with CR LF too.
  count = 0
  local french = j.open('FRENCH.TXT', '', 'cp437', 'dos')
  vim.api.nvim_buf_set_lines(french, 0, -1, false, {
    '; base: ENGLISH.TXT', 'PROGNAME: "edit"', 'LANGID: "fra"', '1: "Oui"',
    '2: "Fichier %N introuvable"', '3: "Quitter é %z"', '12: "Enregistrer les modifications dans %s ?"',
  })
  j.expect_lines('the diagnostics of the new translation', j.diagnostics(french, count), {
    "6:15 error unknown-placeholder [%] unknown placeholder '%z': the placeholders are %E, %L, %N, %R, %S, %Y",
  })

  -- Saved, all are code page 437 with CR LF, with the changes made.
  vim.cmd('silent wall')
  for _, name in ipairs({ 'ENGLISH.TXT', 'GERMAN.TXT', 'FRENCH.TXT' }) do
    j.expect_bytes('the bytes of the saved ' .. name, j.read_file(j.dir .. '/' .. name),
      j.read_file(j.here .. '/diagnostics/saved/' .. name))
  end
end)
