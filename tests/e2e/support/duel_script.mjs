// Scripted duel play through the table's own controls, shared by the end-to-end tests that play a
// room-protocol duel: each step does whatever the table lets the player do now (answer a choice, pay a
// cost, pass, move a unit, play a card by drag and drop, end the turn).
import path from 'node:path';

export const table = (player) => player.page.getByRole('region', { name: '对局桌面', exact: true });
export const header = (player) => table(player).getByRole('toolbar', { name: '对局工具栏', exact: true });
export const actionArea = (player) => table(player).getByRole('region', { name: '操作面板', exact: true });
export const result = (player) => header(player).getByRole('status', { name: '对局结果', exact: true });

export const settled = (player) =>
  player.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

// Counts what the players did, and takes a screenshot of the first payment and the first choice.
export function createDuelScript({ artifacts, shotPrefix = 'duel', seen = { plays: 0, payments: 0, moves: 0, passes: 0, choices: 0, endTurns: 0, mulligans: 0 } }) {
  // Waits until the table shows no command in flight any more (or a short while has passed).
  async function afterCommand(player) {
    await settled(player);
    await player.page
      .waitForFunction(() => !document.body.innerText.includes('指令处理中'), null, { timeout: 10000 })
      .catch(() => {});
    await settled(player);
  }

  async function enabledButton(scope, name) {
    const button = scope.getByRole('button', { name, exact: true });
    for (const candidate of await button.all()) {
      if ((await candidate.isVisible()) && (await candidate.isEnabled())) return candidate;
    }
    return null;
  }

  // Presses the pointer on `source`, moves it past the drag threshold and releases it over `target`.
  async function drag(player, source, target) {
    // A card that has just left (the table re-rendered after the last command) is simply not there.
    const from = await source.boundingBox({ timeout: 2000 }).catch(() => null);
    const to = await target.boundingBox({ timeout: 2000 }).catch(() => null);
    if (!from || !to) return false;
    const mouse = player.page.mouse;
    await mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await mouse.down();
    await mouse.move(from.x + from.width / 2 + 12, from.y + from.height / 2 - 12, { steps: 3 });
    await mouse.move(to.x + to.width / 2, to.y + Math.min(to.height / 2, 40), { steps: 8 });
    await mouse.up();
    await afterCommand(player);
    return true;
  }

  const paymentPending = async (player) => (await enabledButton(actionArea(player), '支付费用')) !== null ||
    (await table(player).getByRole('region', { name: '时点提示', exact: true }).innerText().catch(() => '')).includes('正在支付');

  // Pays the pending cost: exhausts runes (or spends what else is offered) until paying is possible.
  async function pay(player) {
    for (let step = 0; step < 12; step++) {
      const payNow = await enabledButton(actionArea(player), '支付费用');
      if (payNow) {
        await payNow.click();
        seen.payments += 1;
        await afterCommand(player);
        return true;
      }
      const sources = table(player).getByRole('group', { name: '获取资源', exact: true }).getByRole('button');
      let used = false;
      for (const source of await sources.all()) {
        if ((await source.isVisible()) && (await source.isEnabled())) {
          await source.click();
          await afterCommand(player);
          used = true;
          break;
        }
      }
      if (!used) return false;
    }
    return false;
  }

  // Answers an open choice popover (a target, a mode, or a combat damage split) with its first options.
  async function answerChoice(player) {
    const dialog = player.page.getByRole('dialog').filter({ has: player.page.getByRole('button', { name: '关闭卡牌操作' }) });
    if ((await dialog.count()) === 0) {
      const reopen = await enabledButton(actionArea(player), '处理选择');
      if (!reopen) return false;
      await reopen.click();
      await settled(player);
      if ((await dialog.count()) === 0) return false;
    }
    const popover = dialog.first();
    if (seen.choices === 0) {
      await player.page.screenshot({ path: path.join(artifacts, `${shotPrefix}-choice.png`), fullPage: true });
    }
    // One-click options first ("{action}：{option}"), then a params editor with its confirm button.
    for (const option of await popover.getByRole('button', { name: /：/ }).all()) {
      if (await option.isEnabled()) {
        await option.click();
        seen.choices += 1;
        await afterCommand(player);
        return true;
      }
    }
    const inputs = popover.getByRole('spinbutton');
    const count = await inputs.count();
    if (count > 0) {
      const budget = Number(((await popover.innerText()).match(/可分配预算：(\d+)/) ?? [])[1] ?? count);
      for (let i = 0; i < count; i++) {
        const share = i === count - 1 ? budget - Math.floor(budget / count) * (count - 1) : Math.floor(budget / count);
        await inputs.nth(i).fill(String(Math.max(1, share)));
      }
    } else {
      for (const toggle of await popover.locator('[aria-pressed="false"]').all()) {
        if (await toggle.isEnabled()) {
          await toggle.click();
          await settled(player);
          break;
        }
      }
    }
    const confirm = popover.getByRole('button', { name: /^确认/ });
    if ((await confirm.count()) > 0 && (await confirm.first().isEnabled())) {
      await confirm.first().click();
      seen.choices += 1;
      await afterCommand(player);
      return true;
    }
    return false;
  }

  async function turnKey(player) {
    return (await header(player).innerText()).match(/第 \d+ 回合/)?.[0] ?? '';
  }

  // Plays one hand card by dragging it onto the player's own base, then pays for it.
  async function playFromHand(player) {
    const base = table(player).getByRole('region', { name: '我方基地', exact: true });
    const cards = table(player).getByRole('region', { name: '手牌', exact: true }).locator('[data-uid]');
    const count = await cards.count();
    for (let i = 0; i < count; i++) {
      const card = cards.nth(i);
      if (!(await card.isVisible())) continue;
      const before = await cards.count();
      await drag(player, card, base);
      // A drop that did not play opens nothing or a popover; close it and try the next card.
      if (await paymentPending(player)) {
        seen.plays += 1;
        if (seen.plays === 1) {
          await player.page.screenshot({ path: path.join(artifacts, `${shotPrefix}-payment.png`), fullPage: true });
        }
        await pay(player);
        return true;
      }
      if ((await cards.count()) < before) {
        seen.plays += 1;
        return true;
      }
      await player.page.keyboard.press('Escape');
      await settled(player);
    }
    return false;
  }

  // Moves a readied unit from the player's base onto a battlefield, preferring one it does not control.
  async function moveUnit(player) {
    const units = table(player).getByRole('region', { name: '我方基地', exact: true }).locator('.base-strip [data-uid]');
    const fields = table(player).getByRole('region', { name: '中央战场', exact: true }).locator('[data-drop-kind="battlefield"]');
    const ownName = player.name;
    for (const unit of await units.all()) {
      const fieldList = await fields.all();
      const ordered = [];
      for (const field of fieldList) {
        const text = await field.innerText();
        if (text.includes(`控制者：${ownName}`)) ordered.push(field);
        else ordered.unshift(field);
      }
      for (const field of ordered) {
        const before = await field.locator('[data-uid]').count();
        const inBase = await units.count();
        if (!(await drag(player, unit, field))) break;
        if ((await field.locator('[data-uid]').count()) > before || (await units.count()) < inBase) {
          seen.moves += 1;
          return true;
        }
        await player.page.keyboard.press('Escape');
        await settled(player);
      }
    }
    return false;
  }

  // One step of a player: whatever the table lets it do now. Answers whether it did anything.
  async function step(player) {
    await settled(player);
    if ((await result(player).count()) > 0) return false;
    if (await answerChoice(player)) return true;
    if (await paymentPending(player)) return pay(player);
    const global = table(player).getByRole('group', { name: '全局操作', exact: true });
    for (const pass of ['让过焦点', '让过优先权']) {
      const button = await enabledButton(global, pass);
      if (button) {
        await button.click();
        seen.passes += 1;
        await afterCommand(player);
        return true;
      }
    }
    const endTurn = await enabledButton(global, '结束回合');
    if (!endTurn) return false;
    const turn = await turnKey(player);
    if (player.lastTurn !== turn) {
      player.lastTurn = turn;
      player.played = false;
      player.moved = false;
    }
    if (!player.moved) {
      player.moved = true;
      if (await moveUnit(player)) return true;
    }
    if (!player.played) {
      player.played = true;
      if (await playFromHand(player)) return true;
    }
    await endTurn.click();
    seen.endTurns += 1;
    await afterCommand(player);
    return true;
  }

  return { seen, step, pay, answerChoice, afterCommand, enabledButton, turnKey };
}
