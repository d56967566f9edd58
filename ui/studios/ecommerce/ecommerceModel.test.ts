import { describe, expect, it } from 'vitest';

import { buildCreativePrompt, ecommerceVideoSize, generatePromptSet, httpsSourceUrl, newEcommerceProject, type EcommerceProject } from './ecommerceModel';

const project = (patch: Partial<EcommerceProject> = {}): EcommerceProject => ({ ...newEcommerceProject(1), ...patch });
const logo = { id: 'l', name: 'logo.png', type: 'image/png', dataUrl: 'blob:l', storageKey: 'image:l' };

describe('buildCreativePrompt', () => {
  it('writes eight lines with the fallbacks for missing facts', () => {
    const p = project({ claims: '' });
    const lines = buildCreativePrompt(p, { prompt: '主图提示' }).split('\n');
    expect(lines).toEqual([
      '商品：未命名商品；SKU：unknown；变体：unknown；材质：unknown。',
      '平台：抖音电商；目标：提升商品点击与转化。',
      '主图提示',
      '品牌要求：使用 Velmora 品牌视觉，Logo 和中文文字在后期排版。',
      '未上传品牌 Logo；不要生成任何额外品牌标识。',
      '已核实卖点：unknown。',
      '禁止：不要生成未经核实的功效、认证、价格或对比结论。',
      '商品形状、颜色、数量、包装和配件必须保持真实；不要生成可读中文、价格、二维码、认证徽章或额外品牌标识。',
    ]);
  });

  it('keeps eight lines when the item prompt is empty, and the facts as given', () => {
    const lines = buildCreativePrompt(project({ productName: '榨汁杯', sku: 'A1', variant: '白色', material: '玻璃', claims: '300ml' }), { prompt: '' }).split('\n');
    expect(lines).toHaveLength(8);
    expect(lines[0]).toBe('商品：榨汁杯；SKU：A1；变体：白色；材质：玻璃。');
    expect(lines[5]).toBe('已核实卖点：300ml。');
  });

  it('changes only line 5 with a logo', () => {
    const without = buildCreativePrompt(project({ productName: '杯' }), { prompt: 'x' }).split('\n');
    const withLogo = buildCreativePrompt(project({ productName: '杯', logo }), { prompt: 'x' }).split('\n');
    expect(withLogo[4]).toBe('已上传 Velmora 品牌 Logo；不要自行绘制其它品牌标识，Logo 由后期排版使用。');
    expect(withLogo.filter((line, i) => line !== without[i]).length).toBe(1);
  });
});

describe('the prompt set', () => {
  it.each(['', '   '])('changes nothing without a product name (%j)', (productName) => {
    expect(generatePromptSet(project({ productName }))).toBeNull();
  });

  it('writes the fallbacks for variant and material, keeps finished items and clears the rest', () => {
    const base = project({ productName: ' 榨汁杯 ', platform: '小红书' });
    base.items = base.items.map((i) =>
      i.id === 'IMG-02' ? { ...i, status: 'success' } : i.id === 'IMG-03' ? { ...i, status: 'failed', error: 'boom' } : i.id === 'IMG-04' ? { ...i, status: 'generating' } : i,
    );
    const next = generatePromptSet(base)!;
    const byId = Object.fromEntries(next.items.map((i) => [i.id, i]));
    expect(byId['IMG-01'].prompt).toBe('展示榨汁杯的干净商品主图，保持实际销售变体，保持实际材质，主体居中、轮廓清晰、背景简洁，适合电商首图。');
    expect(byId['VID-01'].prompt).toContain('适合小红书。');
    expect(byId['VID-02'].prompt).toBe('为榨汁杯制作商品短视频：首帧清晰展示保持实际销售变体，只完成一个主要动作，镜头平稳推进，结尾回到商品完整状态，保持保持实际材质和外观一致。');
    expect(next.items.map((i) => i.status)).toEqual(['idle', 'success', 'idle', 'idle', 'idle', 'idle']);
    expect(byId['IMG-03'].error).toBeUndefined();
  });
});

describe('small rules', () => {
  it.each([
    ['1:1', '9:16'],
    ['16:9', '16:9'],
    ['9:16', '9:16'],
  ])('the video size %s is sent as %s', (size, sent) => expect(ecommerceVideoSize(size)).toBe(sent));

  it.each([
    ['https://cdn.example/a.png', 'https://cdn.example/a.png'],
    ['HTTPS://CDN.example/a.png', 'HTTPS://CDN.example/a.png'],
    ['http://cdn.example/a.png', undefined],
    ['data:image/png;base64,AAAA', undefined],
  ])('the source address %s is kept as %s', (address, kept) => expect(httpsSourceUrl(address)).toBe(kept));
});
