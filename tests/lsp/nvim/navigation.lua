-- Every language of a string at hand in Neovim: a translation of a program of three languages
-- (the base and the third one unopened files of the workspace), read through the set-up as code
-- page 437 with CR LF. `K` shows the stored text of a string with its base's and the other
-- language's, the byte of an escape and the stored value of a keyword; `gd` goes from a
-- translated string and from a memory mark to the base's string (the base opened through the
-- set-up); references are the same number in every language; the symbols are the keywords and
-- the strings. The places are on lines with characters of two and three UTF-8 bytes before them.
local judge = dofile(vim.env.MIVOTA_SOURCE_DIR .. '/tests/lsp/nvim/judge.lua')

judge.main(function(j)
  j.workspace('program')
  j.set_up()
  local german = j.open('GERMAN.TXT', '', 'cp437', 'dos')
  j.expect_lines('the diagnostics of the translation', j.diagnostics(german, 0), {})

  -- `K` on a line and at a text of it: the lines of the floating window.
  local hovers = {
    {
      line = 10, at = 'nderungen', -- the first text line of string 1
      shows = {
        '**string 1** of GERMAN.TXT (DEU)',
        '',
        '- stored: ` Änderungen speichern? `',
        '- key text: ` JN `',
        '- 24 bytes of 255',
        '- memory of the base text: ` Save the changes? `',
        '',
        '**in every other language**',
        '',
        '- ENGLISH.TXT (ENG), the base: ` Save the changes? `, key ` YN `',
        '- FRENCH.TXT (FRA): ` Enregistrer les modifications ? `, key ` ON `',
      },
    },
    {
      line = 17, at = '^G', -- after a character of two UTF-8 bytes
      shows = { '**escape** ` ^G `', '', '- gives the byte 0x07 ` ^G `' },
    },
    {
      line = 15, at = 'Seite', -- after one of three
      shows = {
        '**string 12** of GERMAN.TXT (DEU)',
        '',
        '- stored: ` ░ Seite %N drucken `',
        '- 18 bytes of 255',
        '- memory of the base text: ` ░ Print page %N `',
        '',
        '**in every other language**',
        '',
        '- ENGLISH.TXT (ENG), the base: ` ░ Print page %N `',
        '- FRENCH.TXT (FRA): ` ░ Imprimer la page %N `',
      },
    },
    {
      line = 6, at = 'YESDEF',
      shows = { '**YESDEF:** sets YesDef', '', '- stored: the byte 0x4A ` J `', '- one byte: the first of the value' },
    },
  }
  for _, hover in ipairs(hovers) do
    j.at(german, hover.line, hover.at)
    j.expect_lines(string.format('the hover of line %d at %s', hover.line, hover.at),
      j.hover_window('K'), hover.shows)
  end

  -- `gd` from a line and a text of it: where the cursor lands.
  local definitions = {
    { line = 11, at = 'speichern', lands = 'ENGLISH.TXT:6:1 1: "Save the changes?"' },
    { line = 14, at = '12', lands = 'ENGLISH.TXT:8:1 12: "░ Print page %N"' }, -- a memory mark
    { line = 15, at = 'drucken', lands = 'ENGLISH.TXT:8:1 12: "░ Print page %N"' },
  }
  for _, definition in ipairs(definitions) do
    j.at(german, definition.line, definition.at)
    j.expect_equal(string.format('the definition of line %d at %s', definition.line, definition.at),
      j.jump('gd', german), definition.lands)
  end
  local english = vim.fn.bufnr('ENGLISH.TXT')
  j.expect_buffer(english, 'ENGLISH.TXT', 'cp437', 'dos')

  -- The references of a string, the declarations included: the same number in every language,
  -- its memory marks and key lines with it, from the translation and from the base.
  local params = j.at(german, 15, 'Seite')
  params.context = { includeDeclaration = true }
  j.expect_lines('the references of string 12', j.locations(j.request(german, 'textDocument/references', params)), {
    'ENGLISH.TXT:8:1-8:3 [12]',
    'FRENCH.TXT:13:4-13:6 [12]',
    'FRENCH.TXT:14:1-14:3 [12]',
    'GERMAN.TXT:14:4-14:6 [12]',
    'GERMAN.TXT:15:1-15:3 [12]',
  })
  -- `gr` lists them in the quickfix list (the lines of files not open as Neovim reads them there,
  -- so only their places here).
  j.at(german, 15, 'Seite')
  j.expect_lines('the places that gr lists for string 12', vim.tbl_map(function(item)
    return item:match('^%S+')
  end, j.quickfix('gr')), {
    'ENGLISH.TXT:8:1',
    'FRENCH.TXT:13:4',
    'FRENCH.TXT:14:1',
    'GERMAN.TXT:14:4',
    'GERMAN.TXT:15:1',
  })
  params = j.at(english, 6, 'Save')
  params.context = { includeDeclaration = true }
  j.expect_lines('the references of string 1', j.locations(j.request(english, 'textDocument/references', params)), {
    'ENGLISH.TXT:5:1-5:2 [1]',
    'ENGLISH.TXT:6:1-6:2 [1]',
    'FRENCH.TXT:7:4-7:5 [1]',
    'FRENCH.TXT:8:1-8:2 [1]',
    'FRENCH.TXT:9:4-9:5 [1]',
    'FRENCH.TXT:10:1-10:2 [1]',
    'GERMAN.TXT:7:4-7:5 [1]',
    'GERMAN.TXT:8:1-8:2 [1]',
    'GERMAN.TXT:9:4-9:5 [1]',
    'GERMAN.TXT:10:1-10:2 [1]',
    'GERMAN.TXT:11:1-11:2 [1]',
  })

  -- `gO`: the keywords and the strings of the translation, in the quickfix list.
  j.at(german, 1, ';')
  j.expect_lines('the symbols of the translation', j.quickfix('gO'), {
    'GERMAN.TXT:2:1 [Property] LANGID',
    'GERMAN.TXT:4:1 [Property] PROGNAME',
    'GERMAN.TXT:6:1 [Property] YESDEF',
    'GERMAN.TXT:8:1 [String] 1: Änderungen speichern?',
    'GERMAN.TXT:13:1 [String] 2: Datei %S nicht gefunden.',
    'GERMAN.TXT:15:1 [String] 12: ░ Seite %N drucken',
    'GERMAN.TXT:17:1 [String] 14: Schließen^G',
  })
end)
