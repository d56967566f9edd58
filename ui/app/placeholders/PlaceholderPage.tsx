import { useTranslation } from 'react-i18next';

/** An honest empty page for a route whose page is built later. */
export function PlaceholderPage({ titleKey, title }: { titleKey?: string; title?: string }) {
  const { t } = useTranslation();
  return (
    <section className="flex h-full flex-col items-center justify-center gap-2 p-8 text-center">
      <h1 className="text-2xl font-semibold">{title ?? (titleKey ? t(titleKey) : '')}</h1>
    </section>
  );
}

export const HomePage = () => <PlaceholderPage titleKey="meta.title" />;
export const ImageStudioPage = () => <PlaceholderPage titleKey="navigation.image" />;
export const VideoStudioPage = () => <PlaceholderPage titleKey="navigation.video" />;
export const DirectorDeskPage = () => <PlaceholderPage titleKey="navigation.director" />;
export const EcommerceStudioPage = () => <PlaceholderPage titleKey="navigation.ecommerce" />;
export const AssetsPage = () => <PlaceholderPage titleKey="navigation.assets" />;
export const PromptLibraryPage = () => <PlaceholderPage titleKey="navigation.prompts" />;
export const ProjectListPage = () => <PlaceholderPage titleKey="navigation.canvas" />;
export const SettingsPage = () => <PlaceholderPage titleKey="navigation.config" />;

export function LoginPage() {
  return (
    <main className="flex min-h-dvh flex-col items-center justify-center gap-3 bg-background p-8 text-foreground">
      <img src="/tarnwick-logo.webp" alt="Velmora" className="h-9 w-[104px] object-contain" />
      <p data-testid="product-name" className="text-sm text-muted-foreground">
        Velmora画布
      </p>
      <h1 className="text-2xl font-semibold">登录 Velmora 画布</h1>
    </main>
  );
}
