import { Button, Input, Select, Tag } from 'antd';
import { FilePlus2, Layers, Save, Wand2 } from 'lucide-react';
import { useCallback, useEffect, useMemo } from 'react';

import { useAiConfigStore } from '../../ai/aiConfigStore';
import { ModelPicker } from '../../composer/pickers/ModelPicker';
import { VideoModelPicker } from '../../composer/pickers/VideoModelPicker';
import { storePickedImage } from '../shared/pickImageFile';
import { StudioLoadFailed, StudioLoading } from '../shared/StudioLoadState';
import { StudioNotifierBinding } from '../shared/StudioNotifierBinding';
import { failureText, studioNotice } from '../shared/studioNotices';
import { useImageFileChooser } from '../shared/useImageFileChooser';
import { CreativeItemCard } from './CreativeItemCard';
import { EcommerceField } from './EcommerceField';
import { UploadSlot } from './UploadSlot';
import { downloadCreative } from './ecommerceDownloads';
import { creativeRunModel, generateAllCreatives, generateCreativeItem } from './ecommerceGenerate';
import { ecommercePlatforms, generatePromptSet, promptSetNeedsNameText, type CreativeItem, type EcommerceProject } from './ecommerceModel';
import { batchRunKey, ecommerceLoadFailedText, ecommerceStore, useEcommerceState } from './ecommerceStore';

type FactKey = 'productName' | 'sku' | 'variant' | 'material' | 'claims' | 'forbidden' | 'brandNotes' | 'goal' | 'title';
const factKeys: FactKey[] = ['productName', 'sku', 'variant', 'material', 'claims', 'forbidden', 'brandNotes', 'goal', 'title'];
// One stable handler per field, so a keystroke redraws only its own field.
const onFact = Object.fromEntries(factKeys.map((k) => [k, (text: string) => ecommerceStore.edit((p) => ({ ...p, [k]: text }))])) as Record<FactKey, (t: string) => void>;

const editItem = (itemId: string, patch: Partial<CreativeItem>) => ecommerceStore.editItem(itemId, patch);

function useReferenceChooser(slot: 'productReference' | 'logo') {
  return useImageFileChooser((file) => {
    storePickedImage(file)
      .then((ref) => ref && ecommerceStore.edit((p) => ({ ...p, [slot]: ref })))
      .catch((error) => studioNotice.error(failureText(error, '图片读取失败')));
  }, slot);
}

const clearSlot = (slot: 'productReference' | 'logo') => ecommerceStore.edit((p) => {
  const next = { ...p };
  delete next[slot];
  return next;
});

function runPromptSet(project: EcommerceProject) {
  const next = generatePromptSet(project);
  if (!next) return void studioNotice.warning(promptSetNeedsNameText);
  ecommerceStore.edit(() => next);
  studioNotice.success('已生成整套电商提示词');
}

export function EcommerceStudioPage() {
  const status = useEcommerceState((s) => s.status);
  const current = useEcommerceState((s) => s.current);
  const saving = useEcommerceState((s) => s.saving);
  const batchRunning = useEcommerceState((s) => batchRunKey in s.running);
  const config = useAiConfigStore((s) => s.config);
  const updateConfig = useAiConfigStore((s) => s.updateConfig);
  const openConfigDialog = useAiConfigStore((s) => s.openConfigDialog);
  const [referenceInput, chooseReference] = useReferenceChooser('productReference');
  const [logoInput, chooseLogo] = useReferenceChooser('logo');

  useEffect(() => {
    void ecommerceStore.ensureLoaded();
    return () => void ecommerceStore.flush();
  }, []);

  const currentId = current?.id;
  const onGenerate = useCallback((itemId: string) => currentId && void generateCreativeItem(currentId, itemId), [currentId]);
  const imageModel = useMemo(() => creativeRunModel(config, 'image'), [config]);
  const videoModel = useMemo(() => creativeRunModel(config, 'video'), [config]);

  if (status === 'loading' && !current) return <StudioLoading text="正在读取电商创作项目..." />;
  if (!current) return null;

  return (
    <div className="h-full overflow-y-auto" data-testid="ecommerce-page">
      <StudioNotifierBinding />
      <div className="mx-auto flex max-w-[1400px] flex-col gap-4 p-5">
        {status === 'failed' && <StudioLoadFailed text={ecommerceLoadFailedText} onRetry={() => void ecommerceStore.retry()} />}
        <header className="flex flex-wrap items-center gap-4 rounded-xl border border-border bg-card p-4">
          <div className="min-w-[280px] flex-1">
            <p className="text-xs font-semibold tracking-[0.18em] text-primary">Velmora 电商创作</p>
            <Input variant="borderless" aria-label="项目名称" placeholder="项目名称" className="px-0 text-xl font-semibold" value={current.title} onChange={(e) => onFact.title(e.target.value)} />
            <p className="text-xs text-muted-foreground">商品资料、创意矩阵、生成结果统一保存在客户电脑本地。</p>
          </div>
          <div className="flex flex-wrap items-center gap-2">
            <Button icon={<FilePlus2 size={14} />} onClick={() => void ecommerceStore.createNew()}>
              新建项目
            </Button>
            <Button icon={<Wand2 size={14} />} onClick={() => runPromptSet(current)}>
              生成整套提示词
            </Button>
            <Button type="primary" icon={<Layers size={14} />} loading={batchRunning} onClick={() => void generateAllCreatives(current.id)} data-batch-generate>
              批量生成
            </Button>
            <Button icon={<Save size={14} />} loading={saving} onClick={() => void ecommerceStore.saveNow().then(() => studioNotice.success('电商项目已保存'))}>
              保存
            </Button>
          </div>
        </header>

        <div className="grid gap-4 lg:grid-cols-[minmax(0,1fr)_300px]">
          <section className="flex flex-col gap-3 rounded-xl border border-border bg-card p-4">
            <h3 className="text-sm font-semibold">商品事实与品牌</h3>
            <div className="grid grid-cols-2 gap-3">
              <EcommerceField label="商品名称" value={current.productName} onChange={onFact.productName} placeholder="例如：便携榨汁杯" />
              <EcommerceField label="SKU / SPU" value={current.sku} onChange={onFact.sku} placeholder="内部商品编号" />
              <EcommerceField label="颜色、尺寸、套装" value={current.variant} onChange={onFact.variant} placeholder="必须与实际销售规格一致" />
              <EcommerceField label="材质" value={current.material} onChange={onFact.material} placeholder="例如：铝合金、玻璃" />
            </div>
            <EcommerceField label="已核实卖点" value={current.claims} onChange={onFact.claims} placeholder="只填写有依据的事实" area />
            <div className="grid grid-cols-2 gap-3">
              <EcommerceField label="禁止生成的内容" value={current.forbidden} onChange={onFact.forbidden} area />
              <EcommerceField label="品牌与视觉要求" value={current.brandNotes} onChange={onFact.brandNotes} area />
            </div>
            <label className="flex flex-col gap-1">
              <span className="text-xs text-muted-foreground">平台与目标</span>
              <div className="flex gap-2">
                <Select
                  aria-label="平台"
                  className="w-36 shrink-0"
                  value={current.platform}
                  onChange={(platform) => ecommerceStore.edit((p) => ({ ...p, platform }))}
                  options={ecommercePlatforms.map((p) => ({ value: p, label: p }))}
                />
                <Input aria-label="主要转化目标" placeholder="主要转化目标" value={current.goal} onChange={(e) => onFact.goal(e.target.value)} />
              </div>
            </label>
          </section>
          <aside className="flex flex-col gap-3 rounded-xl border border-border bg-card p-4">
            <h3 className="text-sm font-semibold">参考素材</h3>
            <div className="grid grid-cols-2 gap-3">
              <UploadSlotPair current={current} chooseReference={chooseReference} chooseLogo={chooseLogo} />
              {referenceInput}
              {logoInput}
            </div>
            <ModelPicker config={config} value={imageModel} capability="image" fullWidth onChange={(ref) => updateConfig('imageModel', ref)} onMissingConfig={() => openConfigDialog(false)} />
            <VideoModelPicker compact config={config} value={videoModel} onChange={(ref) => updateConfig('videoModel', ref)} onMissingConfig={() => openConfigDialog(false)} />
          </aside>
        </div>

        <section className="flex flex-col gap-3">
          <div className="flex items-end justify-between gap-3">
            <div>
              <h3 className="text-base font-semibold">创意矩阵</h3>
              <p className="text-xs text-muted-foreground">每个素材只解决一个购买问题</p>
            </div>
            <Tag color="green">{current.items.length} 个创意位</Tag>
          </div>
          <div className="grid gap-4 md:grid-cols-2 xl:grid-cols-3">
            {current.items.map((item) => (
              <CreativeItemCard key={item.id} item={item} onChange={editItem} onGenerate={onGenerate} onDownload={downloadCreative} />
            ))}
          </div>
        </section>
      </div>
    </div>
  );
}

function UploadSlotPair({ current, chooseReference, chooseLogo }: { current: EcommerceProject; chooseReference(): void; chooseLogo(): void }) {
  return (
    <>
      <UploadSlot title="商品参考图" value={current.productReference} onClick={chooseReference} onClear={() => clearSlot('productReference')} />
      <UploadSlot title="品牌 Logo" value={current.logo} onClick={chooseLogo} onClear={() => clearSlot('logo')} />
    </>
  );
}
