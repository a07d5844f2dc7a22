// The replay steps every match test ends with: keep the match just played, reload, open the recording
// on the replay page, walk to its last frame and back, and check on every frame that the opponent's
// hand shows no card.
import assert from 'node:assert/strict';

// `hiddenNames` are card names that sat in the opponent's hand during the match: none may appear in the
// opponent hand region of any frame. `opponentHand` finds that region on the table the replay shows.
export async function saveAndReviewReplay(page, { hiddenNames = [], opponentHand }) {
  const save = page.getByRole('button', { name: '保存回放' });
  await save.waitFor();
  assert.equal(await save.isEnabled(), true, '保存回放 is enabled once the match can be kept');
  await save.click();
  await page.getByText('已保存本机当前视角回放。').first().waitFor();
  // The size a whole practice match takes in the web view's storage (a few MiB per origin), for the record.
  const stored = await page.evaluate(() => localStorage.getItem('lumenfall.desktop-client.replay-library.v1')?.length ?? 0);
  console.log(`replay library after saving: ${stored} UTF-16 units`);

  await page.reload();
  // A reloaded client may take its seat again and open the match page by itself, also after it was sent
  // elsewhere: go to the replay page through the frame and the home menu until it is there. Each try
  // waits for the replay page to show and goes on at once when it does.
  const replayPage = page.getByText('保存在本机的对局画面，按当时的玩家视角回看。');
  for (let attempt = 0; attempt < 20 && (await replayPage.count()) === 0; attempt++) {
    const home = page.getByRole('button', { name: '返回首页', exact: true });
    if ((await home.count()) > 0) await home.first().click({ timeout: 2000 }).catch(() => {});
    await page.getByRole('button', { name: '对局回放', exact: true }).first().click({ timeout: 2000 }).catch(() => {});
    await replayPage.first().waitFor({ timeout: 2000 }).catch(() => {});
  }
  await replayPage.waitFor();
  const open = page.getByRole('button', { name: /^查看回放 / }).first();
  await open.click();
  const counter = page.getByText(/^第 \d+ \/ \d+ 帧$/).first();
  await counter.waitFor();
  const total = Number((await counter.innerText()).match(/\/ (\d+) 帧/)[1]);
  assert.ok(total >= 2, `a whole match keeps more than one frame (${total})`);

  const checkFrame = async (index) => {
    if (!opponentHand) return;
    const region = opponentHand(page);
    if ((await region.count()) === 0) return;
    const text = await region.first().innerText();
    for (const name of hiddenNames) {
      assert.ok(!text.includes(name), `frame ${index}: the opponent's hand shows ${name}`);
    }
  };

  // Every frame forwards, then back to the first, through the page's own buttons.
  await checkFrame(1);
  for (let index = 2; index <= total; index++) {
    await page.getByRole('button', { name: '下一帧' }).click();
    await page.getByText(`第 ${index} / ${total} 帧`).first().waitFor();
    await checkFrame(index);
  }
  assert.equal(await page.getByRole('button', { name: '下一帧' }).isDisabled(), true);
  const slider = page.getByRole('slider', { name: '画面范围' });
  await slider.fill('0');
  await page.getByText(`第 1 / ${total} 帧`).first().waitFor();
  assert.equal(await page.getByRole('button', { name: '上一帧' }).isDisabled(), true);
  return { total };
}
