// Adding or editing a text or image asset, with a live preview. A chosen image is stored at
// once and held against the clean-up while the editor is open.
import { App as AntdApp, Button, Form, Input, Modal, Select, Tag } from 'antd';
import { ImagePlus, Upload } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { useAssetStore, type AssetItem } from '../../canvas-model/assetStore';
import { formatBytes } from '../../canvas-model/format';
import { uploadImage } from '../../canvas-model/media/imageStore';
import { blobToDataUrl } from '../../canvas-model/media/storageKeys';
import { messageOf } from '../../shell/bridge';
import { holdEditorImage } from './assetEditorHold';
import { assetRecordOf, chosenImageOf, fieldsAfterChoosing, formOf, splitTags, type AssetForm, type ChosenImage } from './assetPageRules';

export interface AssetEditorProps {
  open: boolean;
  asset: AssetItem | null;
  onClose(): void;
}

const isImageFile = (file: File | undefined): file is File => !!file && file.type.startsWith('image/');

export function AssetEditor({ open, asset, onClose }: AssetEditorProps) {
  const { t } = useTranslation();
  const { message } = AntdApp.useApp();
  const [form] = Form.useForm<AssetForm>();
  const [chosen, setChosen] = useState<ChosenImage | null>(null);
  const [choosing, setChoosing] = useState(false);
  const imageInput = useRef<HTMLInputElement>(null);
  const coverInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    form.setFieldsValue(formOf(asset, t('assets.manual')));
    setChosen(chosenImageOf(asset));
  }, [open, asset, form, t]);
  // While open, the chosen image is the editor's; closed, it is no one's until saved.
  useEffect(() => {
    holdEditorImage(open ? chosen : null);
  }, [open, chosen]);
  useEffect(() => () => holdEditorImage(null), []);

  const kind = Form.useWatch('kind', form) ?? 'text';
  const title = Form.useWatch('title', form) ?? '';
  const coverField = Form.useWatch('coverUrl', form) ?? '';
  const tags = splitTags(Form.useWatch('tags', form) ?? []);
  const content = Form.useWatch('content', form) ?? '';
  const previewCover = coverField.trim() || (kind === 'image' ? (chosen?.dataUrl ?? '') : '');

  const chooseImage = async (file: File | undefined) => {
    if (imageInput.current) imageInput.current.value = '';
    if (!isImageFile(file)) return;
    setChoosing(true);
    try {
      const stored = await uploadImage(file);
      const image: ChosenImage = { dataUrl: stored.url, storageKey: stored.storageKey, width: stored.width ?? 0, height: stored.height ?? 0, bytes: stored.bytes, mimeType: stored.mimeType };
      setChosen(image);
      form.setFieldsValue(fieldsAfterChoosing(form.getFieldsValue(['title', 'coverUrl']), file.name, stored.url));
    } catch (error) {
      void message.error(messageOf(error) || t('common.imageReadFailed'));
    } finally {
      setChoosing(false);
    }
  };
  const chooseCover = async (file: File | undefined) => {
    if (coverInput.current) coverInput.current.value = '';
    if (!isImageFile(file)) return;
    form.setFieldValue('coverUrl', await blobToDataUrl(file));
  };

  const save = async () => {
    const values = await form.validateFields().catch(() => null);
    if (!values) return;
    const saved = assetRecordOf(values, asset, kind === 'image' ? chosen : null);
    if (!saved.ok) {
      void message.error(t(saved.error));
      return;
    }
    const store = useAssetStore.getState();
    if (asset) store.updateAsset(asset.id, saved.record);
    else store.addAsset(saved.record);
    void message.success(asset ? t('assets.updated') : t('assets.saved'));
    onClose();
  };

  return (
    <Modal
      open={open}
      width={980}
      centered
      destroyOnHidden
      forceRender
      title={asset ? t('assets.edit') : t('assets.add')}
      okText={t('common.save')}
      cancelText={t('common.cancel')}
      onOk={() => void save()}
      onCancel={onClose}
      okButtonProps={{ disabled: choosing, 'data-action': 'save-asset' }}
    >
      <div className="flex flex-col gap-6 md:flex-row" data-asset-editor>
        <Form form={form} layout="vertical" className="min-w-0 flex-1" requiredMark>
          <Form.Item name="kind" label={t('assets.type')}>
            <Select
              data-asset-kind-select
              options={[
                { value: 'text', label: t('assets.kinds.text') },
                { value: 'image', label: t('assets.kinds.image') },
              ]}
            />
          </Form.Item>
          <Form.Item name="title" label={t('assets.fields.title')} rules={[{ required: true, whitespace: true, message: t('assets.fields.titleRequired') }]}>
            <Input data-asset-field="title" placeholder={t('assets.fields.titlePlaceholder')} />
          </Form.Item>
          <Form.Item label={t('assets.fields.coverUrl')}>
            <div className="flex gap-2">
              <Form.Item name="coverUrl" noStyle>
                <Input data-asset-field="cover" placeholder={t('assets.fields.coverPlaceholder')} />
              </Form.Item>
              <Button icon={<Upload size={14} aria-hidden />} onClick={() => coverInput.current?.click()}>
                {t('common.upload')}
              </Button>
              <input ref={coverInput} type="file" accept="image/*" className="hidden" onChange={(e) => void chooseCover(e.target.files?.[0])} />
            </div>
          </Form.Item>
          <Form.Item name="tags" label={t('assets.fields.tags')}>
            <Select mode="tags" data-asset-field="tags" open={false} suffixIcon={null} tokenSeparators={[',', '，']} placeholder={t('assets.fields.tagsPlaceholder')} />
          </Form.Item>
          <div className="grid gap-x-4 sm:grid-cols-2">
            <Form.Item name="source" label={t('assets.fields.source')}>
              <Input data-asset-field="source" placeholder={t('assets.fields.sourcePlaceholder')} />
            </Form.Item>
            <Form.Item name="note" label={t('assets.fields.note')}>
              <Input data-asset-field="note" placeholder={t('assets.fields.optional')} />
            </Form.Item>
          </div>
          {kind === 'text' ? (
            <Form.Item name="content" label={t('assets.fields.textContent')} rules={[{ required: true, whitespace: true, message: t('assets.fields.textRequired') }]}>
              <Input.TextArea data-asset-field="content" rows={8} placeholder={t('assets.fields.textPlaceholder')} />
            </Form.Item>
          ) : (
            <Form.Item label={t('assets.fields.imageContent')} required>
              <div className="flex flex-wrap items-center gap-3">
                <Button icon={<ImagePlus size={14} aria-hidden />} loading={choosing} onClick={() => imageInput.current?.click()}>
                  {t('assets.selectImageFile')}
                </Button>
                <span className="text-sm text-muted-foreground" data-asset-chosen-image>
                  {chosen ? `${chosen.width}x${chosen.height} · ${formatBytes(chosen.bytes)}` : t('assets.noImageSelected')}
                </span>
                <input ref={imageInput} data-asset-image-input type="file" accept="image/*" className="hidden" onChange={(e) => void chooseImage(e.target.files?.[0])} />
              </div>
            </Form.Item>
          )}
        </Form>
        <aside className="flex shrink-0 flex-col gap-3 md:w-[320px]" data-asset-preview>
          <h3 className="text-xs font-semibold uppercase tracking-[0.14em] text-muted-foreground">{t('assets.preview')}</h3>
          <div className="aspect-[4/3] overflow-hidden rounded-xl bg-muted">
            {previewCover ? (
              <img src={previewCover} alt="" className="size-full object-cover" />
            ) : (
              <div className="size-full overflow-hidden whitespace-pre-wrap p-4 text-xs leading-5 text-muted-foreground">{content || t('assets.noCover')}</div>
            )}
          </div>
          <p className="truncate font-medium">{title.trim() || t('assets.untitled')}</p>
          <div className="flex flex-wrap gap-1">
            {(tags.length > 0 ? tags : [t('assets.untagged')]).map((tag, i) => (
              <Tag key={`${tag}-${i}`} className="m-0">
                {tag}
              </Tag>
            ))}
          </div>
        </aside>
      </div>
    </Modal>
  );
}
