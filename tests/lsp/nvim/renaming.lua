-- Renumbering a string in Neovim: from a translation of a program of three languages (the base
-- and the third one files not open), string 12 to 14, which is in use, refused; to 13 by
-- `<Leader>rn`, in every language, marks included, the files not open read through the set-up
-- for the edit. Saved, `mivota check` and `mivota update --dry-run` find nothing in them, and
-- `mivotac` compiles them to the expected language files.
local judge = dofile(vim.env.MIVOTA_SOURCE_DIR .. '/tests/lsp/nvim/judge.lua')

judge.main(function(j)
  j.workspace('program')
  j.set_up()
  local german = j.open('GERMAN.TXT', '', 'cp437', 'dos')
  j.expect_lines('the diagnostics of the translation', j.diagnostics(german, 0), {})

  local params = j.at(german, 15, '12')
  params.newName = '14'
  j.expect_equal('the refusal of renumbering string 12 to 14',
    j.refusal(german, 'textDocument/rename', params):gsub(vim.pesc(j.dir), '$DIR'),
    'string 14 is in use in $DIR/ENGLISH.TXT line 9: choose a number that no language of the program has')

  j.at(german, 15, '12')
  j.expect_equal('the name to change that Neovim offers', j.rename('<Leader>rn', '13'), '12')
  local french = j.wait_for('the renumbering in FRENCH.TXT', function()
    local buf = vim.fn.bufnr('FRENCH.TXT')
    return buf ~= -1 and vim.api.nvim_buf_is_loaded(buf) and buf
  end)
  for _, buf in ipairs({ french, vim.fn.bufnr('ENGLISH.TXT') }) do
    j.expect_buffer(buf, vim.fn.fnamemodify(vim.api.nvim_buf_get_name(buf), ':t'), 'cp437', 'dos')
  end
  j.expect_lines('the lines of string 13 in the translation', j.lines(german, 14, 15), {
    ';= 13: "░ Print page %N"',
    '13: "░ Seite %N drucken"',
  })

  vim.cmd('silent wall')
  j.expect_saved('renaming')
end)
