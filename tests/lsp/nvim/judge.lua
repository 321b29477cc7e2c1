-- What the Neovim tests of `mivota lsp` share: Neovim itself (0.7 or later, started as
-- `nvim --clean --headless -n -c "luafile SCENARIO.lua" -c "cquit 2"`, the last for a fault
-- before the scenario runs) with nothing set up but the Neovim set-up of
-- docs/editors.md, run as that page has it, and the built `mivota` first on PATH; a fresh
-- directory with the fixtures of the scenario; waits on what the server sends, each bounded;
-- and the end of the run, 0 when every step held, else 1 after a message that says what differed.
--
-- The environment names the rest: MIVOTA (the built mivota), MIVOTAC (the built mivotac) and
-- MIVOTA_SOURCE_DIR (the top of the source tree).
local M = {}

-- How long one answer or one publication of diagnostics may take before the step fails. Every
-- wait returns as soon as what it waits for is there.
M.timeout_ms = 20000

local uv = vim.loop

function M.fail(format, ...)
  error(string.format(format, ...), 0)
end

local function need(name)
  local value = vim.env[name]
  if value == nil or value == '' then M.fail('the environment has no %s', name) end
  return value
end

M.source_dir = need('MIVOTA_SOURCE_DIR')
M.mivota = need('MIVOTA')
M.mivotac = need('MIVOTAC')
M.here = M.source_dir .. '/tests/lsp/nvim'

function M.read_file(path)
  local file = io.open(path, 'rb')
  if file == nil then M.fail('cannot read %s', path) end
  local bytes = file:read('*a')
  file:close()
  return bytes
end

function M.write_file(path, bytes)
  local file = io.open(path, 'wb')
  if file == nil then M.fail('cannot write %s', path) end
  file:write(bytes)
  file:close()
end

-- The body of the fenced block of `lang` that follows the line `marker` in the file.
function M.fenced_block(path, marker, lang)
  local text = M.read_file(path)
  local at = text:find('\n' .. marker .. '\n', 1, true)
  if at == nil then M.fail('%s has no line %s', path, marker) end
  local open = '\n```' .. lang .. '\n'
  local start = text:find(open, at + #marker + 1, true)
  local finish = start and text:find('\n```\n', start + #open - 1, true)
  if start == nil or finish == nil or start ~= at + #marker + 1 then
    M.fail('%s: no ```%s block right after %s', path, lang, marker)
  end
  return text:sub(start + #open, finish)
end

-- Bytes with their control bytes and those above 0x7E written as \r, \n, \xHH: for messages.
function M.visible(bytes)
  return (bytes:gsub('[%z\1-\31\127-\255]', function(c)
    if c == '\r' then return '\\r' end
    if c == '\n' then return '\\n\n' end
    return string.format('\\x%02X', c:byte())
  end))
end

-- Fails with both texts, line by line, where they differ.
function M.expect_equal(what, got, want)
  if got == want then return end
  M.fail('%s differ.\n--- expected\n%s\n--- got\n%s', what, want, got)
end

function M.expect_lines(what, got, want)
  M.expect_equal(what, table.concat(got, '\n'), table.concat(want, '\n'))
end

function M.expect_bytes(what, got, want)
  if got == want then return end
  M.fail('%s differ.\n--- expected\n%s\n--- got\n%s', what, M.visible(want), M.visible(got))
end

-- Polls until `condition` gives a true value, and gives that value; fails with `what` after the
-- timeout.
function M.wait_for(what, condition)
  local value
  local held = vim.wait(M.timeout_ms, function()
    value = condition()
    return value
  end, 5)
  if not held then M.fail('%s: nothing within %d ms', what, M.timeout_ms) end
  return value
end

-- The publications of diagnostics received, counted by document, as the client handles them.
local published = {}
local publish = vim.lsp.handlers['textDocument/publishDiagnostics']
vim.lsp.handlers['textDocument/publishDiagnostics'] = function(err, result, ctx, config)
  publish(err, result, ctx, config)
  if result and result.uri then
    local seen = published[result.uri] or { count = 0 }
    published[result.uri] = { count = seen.count + 1, version = result.version }
  end
end

-- The clients the set-up starts, with how each ended.
M.clients = {}
local start_client = vim.lsp.start_client
vim.lsp.start_client = function(config)
  local record = {}
  local on_exit = config.on_exit
  config.on_exit = function(code, signal, client_id)
    record.code, record.signal = code, signal
    if on_exit then on_exit(code, signal, client_id) end
  end
  record.id = start_client(config)
  M.clients[#M.clients + 1] = record
  return record.id
end

-- The fixtures of the folders (below tests/lsp/nvim) copied to a fresh directory, a file of a
-- later folder over that of an earlier one; the directory becomes the current one. Gives its path.
function M.workspace(...)
  local dir = vim.fn.tempname()
  vim.fn.mkdir(dir, 'p')
  dir = uv.fs_realpath(dir)
  for _, folder in ipairs({ ... }) do
    local from = M.here .. '/' .. folder
    for _, name in ipairs(vim.fn.readdir(from)) do
      if vim.fn.isdirectory(from .. '/' .. name) == 0 then
        M.write_file(dir .. '/' .. name, M.read_file(from .. '/' .. name))
      end
    end
  end
  vim.cmd('cd ' .. vim.fn.fnameescape(dir))
  M.dir = dir
  return dir
end

-- The built mivota first on PATH, and the Neovim set-up of the documentation run as it stands
-- there, as the user's init.lua.
function M.set_up()
  vim.env.PATH = vim.fn.fnamemodify(M.mivota, ':h') .. ':' .. vim.env.PATH
  local doc = M.source_dir .. '/docs/editors.md'
  local snippet = M.fenced_block(doc, '<!-- ci: init.lua -->', 'lua')
  local chunk, err = loadstring(snippet, '=docs/editors.md')
  if chunk == nil then M.fail('the Neovim set-up of docs/editors.md: %s', err) end
  chunk()
end

local function client_of(buf)
  local clients = vim.lsp.buf_get_clients(buf)
  for _, client in pairs(clients) do
    if client.name == 'mivota' then return client end
  end
  return nil
end

-- Opens `name` with `:edit` and the options given (`++enc=cp437`, ...), and gives its buffer,
-- checked to be read as `encoding` and `format` and attached to mivota's client.
function M.open(name, options, encoding, format)
  vim.cmd('silent edit ' .. (options or '') .. ' ' .. vim.fn.fnameescape(name))
  local buf = vim.api.nvim_get_current_buf()
  M.expect_buffer(buf, name, encoding, format)
  return buf
end

function M.expect_buffer(buf, name, encoding, format)
  M.expect_equal(name .. ': its fileencoding', vim.bo[buf].fileencoding, encoding)
  M.expect_equal(name .. ': its fileformat', vim.bo[buf].fileformat, format)
  M.wait_for(name .. ': a client named mivota, attached by the set-up and initialized', function()
    return client_of(buf)
  end)
end

function M.client(buf)
  return client_of(buf) or M.fail('buffer %d has no mivota client', buf)
end

function M.uri(buf)
  return vim.uri_from_bufnr(buf)
end

-- The count of publications of `buf` so far: `M.diagnostics(buf, count)` waits for the next.
function M.publications(buf)
  return (published[M.uri(buf)] or { count = 0 }).count
end

local severities = { 'error', 'warning', 'info', 'hint' }

-- The diagnostics of `buf`, one line each, in the order of their places: its line and character
-- (as Neovim counts them, from 1), the severity, the code, the text they cover between `[` and
-- `]`, and the message, the workspace's path as $DIR. Waits first for a publication after the
-- `after`-th, of the buffer's text as it stands (of its version).
function M.diagnostics(buf, after)
  local name = vim.fn.fnamemodify(vim.api.nvim_buf_get_name(buf), ':t')
  M.wait_for('diagnostics of ' .. name .. ' as it stands', function()
    local seen = published[M.uri(buf)]
    return seen and seen.count > after and seen.version == vim.lsp.util.buf_versions[buf]
  end)
  local lines = {}
  local diagnostics = vim.diagnostic.get(buf)
  table.sort(diagnostics, function(a, b)
    if a.lnum ~= b.lnum then return a.lnum < b.lnum end
    return a.col < b.col
  end)
  for _, d in ipairs(diagnostics) do
    local text = vim.api.nvim_buf_get_lines(buf, d.lnum, d.lnum + 1, false)[1] or ''
    local covered = d.end_lnum == d.lnum and text:sub(d.col + 1, d.end_col) or text:sub(d.col + 1)
    local message = d.message:gsub(vim.pesc(M.dir), '$DIR')
    lines[#lines + 1] = string.format('%d:%d %s %s [%s] %s', d.lnum + 1,
      vim.str_utfindex(text, d.col) + 1, severities[d.severity], d.code, covered, message)
  end
  return lines
end

-- The answer of mivota's client to `method` for `buf`; fails on none within the timeout.
local function answer_of(buf, method, params)
  local client = M.client(buf)
  if not client.supports_method(method) then M.fail('mivota does not announce %s', method) end
  local answers, reason = vim.lsp.buf_request_sync(buf, method, params, M.timeout_ms)
  if answers == nil then M.fail('%s: no answer within %d ms (%s)', method, M.timeout_ms, reason) end
  local answer = answers[client.id] or M.fail('%s: mivota gave no answer', method)
  -- Neovim 0.7 names the error `error`, later ones `err`.
  return { result = answer.result, err = answer.err or answer.error }
end

-- Sends `method` for `buf` and gives the result; fails on an error.
function M.request(buf, method, params)
  local answer = answer_of(buf, method, params)
  if answer.err then M.fail('%s: error %s', method, vim.inspect(answer.err)) end
  return answer.result
end

-- The message of the error that `method` gets for `buf`; fails on an answer without one.
function M.refusal(buf, method, params)
  local answer = answer_of(buf, method, params)
  if answer.err == nil then M.fail('%s: answered %s, not refused', method, vim.inspect(answer.result)) end
  return answer.err.message
end

-- The position params of the cursor once it is put on line `line` (from 1) at the first byte of
-- the first `text` of that line.
function M.at(buf, line, text)
  vim.api.nvim_set_current_buf(buf)
  local content = vim.api.nvim_buf_get_lines(buf, line - 1, line, false)[1] or ''
  local col = content:find(text, 1, true)
  if col == nil then M.fail('line %d of buffer %d has no %q: %q', line, buf, text, content) end
  vim.api.nvim_win_set_cursor(0, { line, col - 1 })
  return vim.lsp.util.make_position_params(0, M.client(buf).offset_encoding)
end

-- Types `keys` in normal mode, through the mappings of the set-up.
function M.type(keys)
  vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes(keys, true, false, true), 'mx', false)
end

local function floating_windows()
  local windows = {}
  for _, window in ipairs(vim.api.nvim_list_wins()) do
    if vim.api.nvim_win_get_config(window).relative ~= '' then windows[#windows + 1] = window end
  end
  return windows
end

-- The lines of the floating window that typing `keys` opens (`K`); closes it.
function M.hover_window(keys)
  for _, window in ipairs(floating_windows()) do vim.api.nvim_win_close(window, true) end
  M.type(keys)
  local window = M.wait_for('the floating window of ' .. keys, function()
    return floating_windows()[1]
  end)
  local lines = vim.api.nvim_buf_get_lines(vim.api.nvim_win_get_buf(window), 0, -1, false)
  vim.api.nvim_win_close(window, true)
  return lines
end

local function name_of(path)
  return (path:gsub('^' .. vim.pesc(M.dir) .. '/', ''))
end

-- Where typing `keys` (`gd`) takes the cursor: the file, the line and character (from 1) and the
-- text of the line; then back to the buffer `back`.
function M.jump(keys, back)
  local from_buf = vim.api.nvim_get_current_buf()
  local from = vim.api.nvim_win_get_cursor(0)
  M.type(keys)
  M.wait_for('the jump of ' .. keys, function()
    local at = vim.api.nvim_win_get_cursor(0)
    return vim.api.nvim_get_current_buf() ~= from_buf or at[1] ~= from[1] or at[2] ~= from[2]
  end)
  local at = vim.api.nvim_win_get_cursor(0)
  local text = vim.api.nvim_get_current_line()
  local place = string.format('%s:%d:%d %s', name_of(vim.api.nvim_buf_get_name(0)), at[1],
    vim.str_utfindex(text, at[2]) + 1, text)
  vim.api.nvim_set_current_buf(back)
  return place
end

-- The lines of a file as the user sees them: the buffer's where it is loaded, else the file's
-- read as code page 437.
local function lines_of(path)
  local buf = vim.fn.bufnr(path)
  if buf ~= -1 and vim.api.nvim_buf_is_loaded(buf) then
    return vim.api.nvim_buf_get_lines(buf, 0, -1, false)
  end
  return vim.tbl_map(function(line)
    return vim.fn.iconv(line, 'cp437', 'utf-8')
  end, vim.fn.readfile(path))
end

-- Locations as `FILE:LINE:CHARACTER-LINE:CHARACTER [TEXT]` (from 1, in characters, the text they
-- cover if on one line), in the order of their files and places.
function M.locations(locations)
  locations = vim.deepcopy(locations or {})
  table.sort(locations, function(a, b)
    local x, y = a.range.start, b.range.start
    if a.uri ~= b.uri then return a.uri < b.uri end
    if x.line ~= y.line then return x.line < y.line end
    return x.character < y.character
  end)
  local lines = {}
  for _, location in ipairs(locations) do
    local path = vim.uri_to_fname(location.uri)
    local s, e = location.range.start, location.range['end']
    local text = lines_of(path)[s.line + 1] or ''
    local covered = ''
    if s.line == e.line then
      covered = text:sub(vim.str_byteindex(text, s.character, true) + 1,
        vim.str_byteindex(text, e.character, true))
    end
    lines[#lines + 1] = string.format('%s:%d:%d-%d:%d [%s]', name_of(path), s.line + 1,
      s.character + 1, e.line + 1, e.character + 1, covered)
  end
  return lines
end

-- The quickfix list that typing `keys` (`gO`, `gr`) fills: `FILE:LINE:COLUMN TEXT` each; closes
-- its window.
function M.quickfix(keys)
  local back = vim.api.nvim_get_current_buf()
  vim.fn.setqflist({}, 'r')
  M.type(keys)
  local items = M.wait_for('the quickfix list of ' .. keys, function()
    local items = vim.fn.getqflist()
    return #items > 0 and items
  end)
  vim.cmd('cclose')
  vim.api.nvim_set_current_buf(back)
  return vim.tbl_map(function(item)
    return string.format('%s:%d:%d %s', name_of(vim.api.nvim_buf_get_name(item.bufnr)), item.lnum,
      item.col, item.text)
  end, items)
end

-- Types `keys` (`<Leader>ca`) and, where Neovim asks which of the code actions to take, takes
-- the one titled `title` (none when it is nil), as the user would; gives the titles offered.
function M.code_actions(keys, title)
  local offered
  local select = vim.ui.select
  vim.ui.select = function(items, options, on_choice)
    offered = {}
    local chosen
    for _, item in ipairs(items) do
      local shown = options.format_item and options.format_item(item) or tostring(item)
      offered[#offered + 1] = shown
      if shown == title then chosen = item end
    end
    on_choice(chosen)
  end
  local ok, err = pcall(function()
    M.type(keys)
    M.wait_for('the code actions of ' .. keys, function()
      return offered
    end)
  end)
  vim.ui.select = select
  if not ok then error(err, 0) end
  if title ~= nil and not vim.tbl_contains(offered, title) then
    M.fail('no code action %q among those offered:\n%s', title, table.concat(offered, '\n'))
  end
  return offered
end

-- Requests a completion at line `line` (from 1) and character `character` (from 0) of `buf`,
-- takes the item labelled `label` and applies its textEdit and additionalTextEdits, as one
-- edit of the document the server saw; gives the labels offered.
function M.complete(buf, line, character, label)
  local client = M.client(buf)
  local result = M.request(buf, 'textDocument/completion', {
    textDocument = { uri = M.uri(buf) },
    position = { line = line - 1, character = character },
  })
  local items = result and (result.items or result) or {}
  local labels, chosen = {}, nil
  for _, item in ipairs(items) do
    labels[#labels + 1] = item.label
    if item.label == label then chosen = item end
  end
  if chosen == nil then
    M.fail('no completion %q among those offered: %s', label, table.concat(labels, ' '))
  end
  if chosen.textEdit == nil then M.fail('the completion %q has no textEdit', label) end
  local edits = { chosen.textEdit }
  vim.list_extend(edits, chosen.additionalTextEdits or {})
  vim.lsp.util.apply_text_edits(edits, buf, client.offset_encoding)
  return labels
end

-- Types `keys` (`<Leader>rn`) and answers `answer` where Neovim asks for the new name, as the
-- user would; gives what Neovim offered as the name to change.
function M.rename(keys, answer)
  local offered
  local input = vim.ui.input
  vim.ui.input = function(options, on_confirm)
    offered = options.default or ''
    on_confirm(answer)
  end
  local ok, err = pcall(function()
    M.type(keys)
    M.wait_for('the question for a new name after ' .. keys, function()
      return offered
    end)
  end)
  vim.ui.input = input
  if not ok then error(err, 0) end
  return offered
end

-- The lines of `buf` (all, or from `first` to `last`, from 1) with a line end's CR as `\r`.
function M.lines(buf, first, last)
  return vim.tbl_map(function(line)
    return (line:gsub('\r', '\\r'))
  end, vim.api.nvim_buf_get_lines(buf, (first or 1) - 1, last or -1, false))
end

-- Runs `mivota`/`mivotac` with `args` in the workspace; gives its exit status and output.
function M.run(program, args)
  local command = { program }
  vim.list_extend(command, args)
  local output = vim.fn.system(command)
  return vim.v.shell_error, output
end

-- The sources of the workspace as saved: those that `folder`/saved holds have its bytes; in the
-- translations `mivota check` and `mivota update --dry-run` against ENGLISH.TXT find nothing;
-- `mivotac` compiles them all, to the bytes of the language files that `folder`/compiled holds.
function M.expect_saved(folder)
  local saved = M.here .. '/' .. folder .. '/saved/'
  for _, name in ipairs(vim.fn.readdir(saved)) do
    M.expect_bytes('the bytes of the saved ' .. name, M.read_file(M.dir .. '/' .. name),
      M.read_file(saved .. name))
  end
  local translations = vim.tbl_filter(function(name)
    return name:match('%.TXT$') and name ~= 'ENGLISH.TXT'
  end, vim.fn.readdir(M.dir))
  for _, command in ipairs({ { 'check' }, { 'update', '--dry-run' } }) do
    local args = vim.list_extend(vim.deepcopy(command), { '--reference', 'ENGLISH.TXT' })
    vim.list_extend(args, translations)
    local status, output = M.run(M.mivota, args)
    M.expect_equal('what mivota ' .. table.concat(args, ' ') .. ' gives', status .. ' ' .. output, '0 ')
  end
  local status, output = M.run(M.mivotac, { '*.TXT' })
  if status ~= 0 then M.fail('mivotac *.TXT: status %d\n%s', status, output) end
  local compiled = M.here .. '/' .. folder .. '/compiled/'
  for _, name in ipairs(vim.fn.readdir(compiled)) do
    M.expect_bytes('the bytes of ' .. name, M.read_file(M.dir .. '/' .. name),
      M.read_file(compiled .. name))
  end
end

-- Stops every client and waits for each server to end; fails unless each ended with status 0.
function M.stop_servers()
  for _, record in ipairs(M.clients) do
    vim.lsp.stop_client(record.id)
    M.wait_for('the end of mivota lsp', function()
      return record.code ~= nil
    end)
    if record.code ~= 0 then
      M.fail('mivota lsp ended with status %s (signal %s)', record.code, record.signal)
    end
  end
end

-- Runs the steps of a scenario and ends Neovim: status 0 when they all held, else 1 after the
-- failure and where it came from on standard error.
function M.main(steps)
  local ok, err = xpcall(function()
    steps(M)
    M.stop_servers()
  end, function(message)
    return debug.traceback(tostring(message), 2)
  end)
  if not ok then
    io.stderr:write(err, '\n')
    vim.cmd('cquit 1')
  end
  vim.cmd('qall!')
end

return M
