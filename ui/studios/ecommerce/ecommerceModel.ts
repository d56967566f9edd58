// Ecommerce Studio's records, its fixed creative matrix and the rules that write its prompts.
import type { ReferenceImage } from '../../ai/requestTypes';
import { randomId } from '../../canvas-model/ids';

export const ecommercePlatforms = ['淘宝/天猫', '京东', '拼多多', '抖音电商', '小红书'] as const;

export type CreativeId = 'IMG-01' | 'IMG-02' | 'IMG-03' | 'IMG-04' | 'VID-01' | 'VID-02';
export type CreativeStatus = 'idle' | 'generating' | 'success' | 'failed';

export interface CreativeOutput {
  type: 'image' | 'video';
  url: string;
  sourceUrl?: string;
  storageKey?: string;
  width?: number;
  height?: number;
  bytes?: number;
  mimeType?: string;
}

export interface CreativeItem {
  id: CreativeId;
  title: string;
  job: string;
  type: 'image' | 'video';
  prompt: string;
  status: CreativeStatus;
  error?: string;
  output?: CreativeOutput;
}

/** A reference picture; a generated main image also keeps its https address as `url`. */
export type EcommerceReference = ReferenceImage;

export interface EcommerceProject {
  id: string;
  title: string;
  productName: string;
  sku: string;
  variant: string;
  material: string;
  platform: string;
  goal: string;
  claims: string;
  forbidden: string;
  brandNotes: string;
  items: CreativeItem[];
  updatedAt: string;
  productReference?: EcommerceReference;
  logo?: EcommerceReference;
}

const item = (id: CreativeId, title: string, type: 'image' | 'video', job: string, prompt: string): CreativeItem => ({ id, title, job, type, prompt, status: 'idle' });

export function defaultCreativeItems(): CreativeItem[] {
  return [
    item('IMG-01', '主图', 'image', '快速识别商品与规格', '干净的商品主图，主体居中，背景简洁，突出真实材质和轮廓。'),
    item('IMG-02', '细节图', 'image', '证明材质与做工', '微距展示材质、纹理、接口和做工细节，保持商品几何准确。'),
    item('IMG-03', '使用场景', 'image', '说明商品适用场景', '真实、可信的使用场景，商品保持清晰可识别，不添加未提供的配件。'),
    item('IMG-04', '卖点留白图', 'image', '为后期文字排版留出空间', '商品与场景构图，保留一侧干净留白用于后期添加中文规格和卖点。'),
    item('VID-01', '视频封面', 'image', '让用户愿意点击视频', '商品与一个核心使用瞬间，画面有明确视觉重点，适合短视频封面。'),
    item('VID-02', '商品短视频', 'video', '用一个动作展示商品价值', '以商品首帧识别、一个主要动作和清晰结束状态完成短视频，镜头连贯。'),
  ];
}

export function newEcommerceProject(n: number): EcommerceProject {
  return {
    id: randomId(),
    title: `电商创作 ${n}`,
    productName: '',
    sku: '',
    variant: '',
    material: '',
    platform: '抖音电商',
    goal: '提升商品点击与转化',
    claims: '',
    forbidden: '不要生成未经核实的功效、认证、价格或对比结论',
    brandNotes: '使用 Velmora 品牌视觉，Logo 和中文文字在后期排版',
    items: defaultCreativeItems(),
    updatedAt: new Date().toISOString(),
  };
}

const orUnknown = (text: string) => text || 'unknown';

/** Eight lines, none left out; the logo picture itself is never sent, only line 5 says whether there is one. */
export function buildCreativePrompt(project: EcommerceProject, creative: Pick<CreativeItem, 'prompt'>): string {
  return [
    `商品：${project.productName || '未命名商品'}；SKU：${orUnknown(project.sku)}；变体：${orUnknown(project.variant)}；材质：${orUnknown(project.material)}。`,
    `平台：${project.platform}；目标：${project.goal}。`,
    creative.prompt,
    `品牌要求：${project.brandNotes}。`,
    project.logo ? '已上传 Velmora 品牌 Logo；不要自行绘制其它品牌标识，Logo 由后期排版使用。' : '未上传品牌 Logo；不要生成任何额外品牌标识。',
    `已核实卖点：${orUnknown(project.claims)}。`,
    `禁止：${project.forbidden}。`,
    '商品形状、颜色、数量、包装和配件必须保持真实；不要生成可读中文、价格、二维码、认证徽章或额外品牌标识。',
  ].join('\n');
}

const templates: Record<CreativeId, (v: { name: string; variant: string; material: string; platform: string }) => string> = {
  'IMG-01': (v) => `展示${v.name}的干净商品主图，${v.variant}，${v.material}，主体居中、轮廓清晰、背景简洁，适合电商首图。`,
  'IMG-02': (v) => `用微距镜头展示${v.name}的${v.material}纹理、接口、边缘和做工细节，保持${v.variant}与真实几何结构不变。`,
  'IMG-03': (v) => `把${v.name}放入真实可信的使用场景，呈现一个明确使用动作，商品保持清晰可识别，不新增未提供的配件。`,
  'IMG-04': (v) => `为${v.name}制作商品场景图，主体放在画面一侧，另一侧保留干净留白，方便后期添加中文规格和卖点。`,
  'VID-01': (v) => `为${v.name}制作短视频封面，突出一个核心使用瞬间和清晰商品轮廓，画面有视觉重点，适合${v.platform}。`,
  'VID-02': (v) => `为${v.name}制作商品短视频：首帧清晰展示${v.variant}，只完成一个主要动作，镜头平稳推进，结尾回到商品完整状态，保持${v.material}和外观一致。`,
};

export const promptSetNeedsNameText = '先填写商品名称，再生成整套提示词';

/** The six prompts from the product facts; null when there is no product name. */
export function generatePromptSet(project: EcommerceProject): EcommerceProject | null {
  const name = project.productName.trim();
  if (!name) return null;
  const values = {
    name,
    variant: project.variant.trim() || '保持实际销售变体',
    material: project.material.trim() || '保持实际材质',
    platform: project.platform,
  };
  return {
    ...project,
    items: project.items.map((i) => {
      const next: CreativeItem = { ...i, prompt: templates[i.id]?.(values) ?? i.prompt, status: i.status === 'success' ? 'success' : 'idle' };
      delete next.error;
      return next;
    }),
  };
}

/** The generated main image as a reference, when IMG-01 has one. */
export function mainImageReference(project: EcommerceProject): ReferenceImage | undefined {
  const output = project.items.find((i) => i.id === 'IMG-01')?.output;
  if (output?.type !== 'image') return undefined;
  return { id: randomId(), name: 'generated-main.png', type: output.mimeType || 'image/png', dataUrl: output.url, url: output.sourceUrl, storageKey: output.storageKey };
}

/** Product videos are portrait: a square global size is sent as "9:16". */
export function ecommerceVideoSize(size: string): string {
  return size === '1:1' ? '9:16' : size;
}

/** The address a generated image came from, kept only when it is https. */
export function httpsSourceUrl(address: string): string | undefined {
  return /^https:\/\//i.test(address) ? address : undefined;
}

export function withItem(project: EcommerceProject, itemId: string, change: (item: CreativeItem) => CreativeItem): EcommerceProject {
  if (!project.items.some((i) => i.id === itemId)) return project;
  return { ...project, items: project.items.map((i) => (i.id === itemId ? change(i) : i)) };
}
