// A player on the room-protocol interface, as the room and duel tests set one up: the deck pages read this
// run's catalogue (the starter decks are resolved against it), the room page is switched to the
// room-protocol interface and connected under a nickname, a room is created in a mode, and a starter deck
// is loaded, submitted and marked ready.

// Points the deck pages at the service's catalogue and waits until a card of it can be added.
export async function loadCatalogue(page, serviceBase) {
  await page.getByRole('button', { name: '卡组管理' }).click();
  await page.getByRole('textbox', { name: '仓库服务地址' }).fill(serviceBase);
  await page.getByRole('form', { name: '仓库服务' }).getByRole('button', { name: '重试' }).click();
  const search = page.getByRole('region', { name: '组卡搜索', exact: true });
  await search.getByRole('searchbox', { name: '搜索卡名或规则身份' }).fill('余烬飞龙');
  await search.getByRole('button', { name: /^添加 余烬飞龙/ }).first().waitFor();
  return search;
}

// From any page: the room page on the room-protocol interface, connected to the service as `name`.
export async function connectRoomProtocol(page, serviceBase, name) {
  await page.getByRole('button', { name: '返回首页' }).click();
  await page.getByRole('button', { name: '房间连接' }).click();
  await page.getByRole('button', { name: '切换回旧房间界面' }).click();
  await page.getByRole('textbox', { name: '服务地址' }).fill(serviceBase.replace('http:', 'ws:'));
  await page.getByRole('button', { name: '连接' }).click();
  await page.getByRole('textbox', { name: '昵称' }).fill(name);
  await page.getByText('已连接', { exact: true }).first().waitFor();
}

// Creates a room of the mode whose label matches `mode` and waits for its lobby.
export async function createRoom(page, mode) {
  await page.getByRole('radio', { name: mode }).check();
  await page.getByRole('button', { name: '创建房间' }).click();
  const lobby = page.getByRole('region', { name: '房间大厅', exact: true });
  await lobby.waitFor();
  return lobby;
}

export async function readyWithStarterDeck(page, deckId = 'ironclad-kvt') {
  const deck = page.getByRole('region', { name: '当前卡组', exact: true });
  await deck.getByRole('button', { name: `载入预组 ${deckId}` }).click();
  await deck.getByText(`已载入预组 ${deckId}。`).waitFor();
  const ready = page.getByRole('region', { name: '准备与提交', exact: true });
  await ready.getByRole('button', { name: '提交当前卡组' }).click();
  await deck.getByText('卡组已提交').waitFor();
  await ready.getByRole('button', { name: '准备开局' }).click();
}
