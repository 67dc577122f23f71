-- Neovim: scorix-lsp for every buffer of file type scorix (the type comes from editors/vim).
-- g:scorix_lsp_cmd overrides the command, a list: { "scorix-lsp" } by default.
local clients = {}

local function start(buffer)
  local root = vim.fn.fnamemodify(vim.api.nvim_buf_get_name(buffer), ":p:h")
  if not clients[root] then
    clients[root] = vim.lsp.start_client({
      name = "scorix-lsp",
      cmd = vim.g.scorix_lsp_cmd or { "scorix-lsp" },
      root_dir = root,
      on_exit = function() clients[root] = nil end,
    })
  end
  if clients[root] then vim.lsp.buf_attach_client(buffer, clients[root]) end
end

vim.api.nvim_create_autocmd("FileType", {
  pattern = "scorix",
  callback = function(args) start(args.buf) end,
})

-- :ScorixPlay starts scorix-play at the bar under the cursor.
vim.api.nvim_create_user_command("ScorixPlay", function()
  local params = vim.lsp.util.make_position_params()
  vim.lsp.buf.execute_command({ command = "scorix.playFromHere",
                                arguments = { params.textDocument.uri, params.position } })
end, {})
