-- Editing in Neovim with what the server offers, then compiling what Neovim saved: a
-- translation with a lone LF, a string marked for review and a string of the base missing,
-- opened with `++enc=cp437 ++ff=unix`, where the lone LF shows; the review mark dropped by its
-- quick fix there, the file read again as CR LF and saved, and the missing string completed from
-- the base (the item's textEdit and additionalTextEdits applied by Neovim). Then `mivota check`
-- and `mivota update --dry-run` find nothing, and `mivotac` compiles the saved sources to the
-- expected language files.
local judge = dofile(vim.env.MIVOTA_SOURCE_DIR .. '/tests/lsp/nvim/judge.lua')

judge.main(function(j)
  j.workspace('program', 'editing')
  j.set_up()

  -- Read as it is: a CR ends every line but the tenth.
  local german = j.open('GERMAN.TXT', '++enc=cp437 ++ff=unix', 'cp437', 'unix')
  j.expect_lines('the diagnostics of the translation', j.diagnostics(german, 0), {
    '1:1 warning missing-string [] string 14 of the base language is missing ($DIR/ENGLISH.TXT line 9)',
    "10:1 warning line-break-count [1] text of string 1: the translation holds no line breaks (CR LF), 1 lone LF, the base text no line breaks (CR LF) ($DIR/ENGLISH.TXT line 6)",
    "10:17 warning lone-lf [] line end LF without CR: mivotac reads everything up to the next CR as one line (1 LF in it; save the file with CR LF line ends, as 'mivota convert --crlf FILE -o FILE' does)",
  })

  -- The review mark of string 2, dropped by its quick fix.
  vim.api.nvim_win_set_cursor(0, { 13, 0 })
  local count = j.publications(german)
  j.code_actions('<Leader>ca', 'Mark string 2 reviewed (drop its review mark)')
  j.expect_lines('the lines of string 2 once reviewed', j.lines(german, 12, 13), {
    ';= 2: "File %S not found."\\r',
    '2: "Datei %S nicht gefunden."\\r',
  })
  j.diagnostics(german, count)

  -- The lone LF: its fix is offered, but Neovim would make the CR of its edit a line break (it
  -- turns every CR of an edit into one); read again with CR LF line ends, the file is mended when
  -- saved.
  vim.api.nvim_win_set_cursor(0, { 10, 0 })
  j.expect_lines('the code actions on the line of the lone LF', j.code_actions('<Leader>ca', nil), {
    'Insert a CR before the lone LF',
    'Bring this file in step with the base (as mivota update does)',
  })
  vim.cmd('silent write')
  count = j.publications(german)
  vim.cmd('silent edit ++enc=cp437 ++ff=dos')
  j.expect_buffer(german, 'GERMAN.TXT', 'cp437', 'dos')
  j.expect_lines('the diagnostics of the translation read with CR LF', j.diagnostics(german, count), {
    '1:1 warning missing-string [] string 14 of the base language is missing ($DIR/ENGLISH.TXT line 9)',
  })

  -- The missing string, completed on a new last line from the number typed.
  vim.cmd('silent normal! Go1')
  count = j.publications(german)
  local last = vim.api.nvim_buf_line_count(german)
  j.complete(german, last, 1, '14')
  j.expect_lines('the lines of string 14 once completed', j.lines(german, last), {
    ';? 14: "Close^G"',
    '14: "Close^G"',
  })
  j.expect_lines('the diagnostics of the translation once completed', j.diagnostics(german, count), {})

  -- Saved: the bytes expected, which the tools find nothing in and which compile.
  vim.cmd('silent wall')
  j.expect_saved('editing')
end)
